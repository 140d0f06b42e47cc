import { beforeEach, describe, expect, it, vi } from "vitest";
import { libraryState, resetLibraries } from "../testing/fakeLibraries";
import { startHlsEngine } from "./hlsEngine";

vi.mock("hls.js", async () => ({ default: (await import("../testing/fakeLibraries")).FakeHls }));

beforeEach(() => resetLibraries());

describe("the hls.js handle's tracks", () => {
  it("lists the instance's renditions and switches them through the instance", () => {
    const handle = startHlsEngine(document.createElement("video"), "http://cdn.example.com/master.m3u8");
    const instance = Object.assign(libraryState.hlsInstances[0], {
      audioTracks: [
        { name: "Romana", lang: "ron" },
        { name: "English", lang: "eng" },
      ],
      audioTrack: 0,
      subtitleTracks: [{ name: "Romana", lang: "ron" }],
      subtitleTrack: -1,
      subtitleDisplay: true,
    });
    expect(handle.tracks?.().map((t) => [t.type, t.index, t.activa])).toEqual([
      ["AUDIO", 0, true],
      ["AUDIO", 1, false],
      ["TEXT", 0, false],
    ]);
    handle.selectTrack?.("AUDIO", 1);
    handle.selectTrack?.("TEXT", 0);
    expect([instance.audioTrack, instance.subtitleTrack]).toEqual([1, 0]);
    handle.destroy();
  });
});
