import { describe, expect, it } from "vitest";
import { listHlsTracks, selectHlsTrack, type HlsTrackAccess } from "./hlsTracks";

function hls(over: Partial<HlsTrackAccess> = {}): HlsTrackAccess {
  return {
    audioTracks: [
      { name: "Romana", lang: "ron" },
      { name: "", lang: "en" },
    ],
    audioTrack: 0,
    subtitleTracks: [{ name: "Romana", lang: "ro" }],
    subtitleTrack: -1,
    subtitleDisplay: true,
    ...over,
  };
}

describe("hls.js renditions as tracks", () => {
  it("lists audio renditions and subtitles by their position in hls.js's lists", () => {
    expect(listHlsTracks(hls())).toEqual([
      { index: 0, type: "AUDIO", language: "ron", label: "Romana", activa: true },
      // no name: the language's own name
      { index: 1, type: "AUDIO", language: "eng", label: "English", activa: false },
      { index: 0, type: "TEXT", language: "ron", label: "Romana", activa: false },
    ]);
  });

  it.each([
    // label, instance, what is listed
    ["one audio rendition offers no choice", hls({ audioTracks: [{ name: "Romana", lang: "ron" }] }), ["TEXT"]],
    ["no renditions at all", hls({ audioTracks: [], subtitleTracks: [] }), []],
  ])("%s", (_label, instance, types) => {
    expect(listHlsTracks(instance).map((t) => t.type)).toEqual(types);
  });

  it.each([
    // subtitle track, display flag, active
    [0, true, true],
    [0, false, false], // loaded but hidden
    [-1, true, false],
  ])("subtitle %i with display %s reads as active %s", (track, display, active) => {
    const text = listHlsTracks(hls({ subtitleTrack: track, subtitleDisplay: display })).find((t) => t.type === "TEXT");
    expect(text?.activa).toBe(active);
  });

  it("gives an empty list when the instance throws", () => {
    const broken = {
      get audioTracks(): never {
        throw new Error("destroyed");
      },
    } as unknown as HlsTrackAccess;
    expect(listHlsTracks(broken)).toEqual([]);
  });
});

describe("choosing a rendition", () => {
  it.each([
    // label, type, index, audioTrack after, subtitleTrack after, display after
    ["the second audio rendition", "AUDIO", 1, 1, -1, false],
    ["an audio index out of range changes nothing", "AUDIO", 2, 0, -1, false],
    ["a subtitle, which is then shown", "TEXT", 0, 0, 0, true],
    ["subtitles off", "TEXT", -1, 0, -1, false],
    ["a subtitle index out of range changes nothing", "TEXT", 3, 0, -1, false],
  ])("%s", (_label, type, index, audio, subtitle, display) => {
    const instance = hls({ subtitleDisplay: false });
    selectHlsTrack(instance, type, index);
    expect([instance.audioTrack, instance.subtitleTrack, instance.subtitleDisplay]).toEqual([audio, subtitle, display]);
  });
});
