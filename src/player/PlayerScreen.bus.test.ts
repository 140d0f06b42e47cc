import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiveContext } from "./playerTypes";
import {
  advance,
  installFakeBus,
  mountPlayer,
  press,
  setDuration,
  setPosition,
  setUpPlayerTest,
  tearDownPlayerTest,
  unmountPlayer,
  type FakeBus,
} from "./testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

const PANEL = "http://panel.example.com:8080";
const FILM = `${PANEL}/movie/u/p/7.mp4`;

let bus: FakeBus;
beforeEach(() => {
  setUpPlayerTest();
  bus = installFakeBus();
});
afterEach(tearDownPlayerTest);

function liveContext(over: Partial<LiveContext> = {}): LiveContext {
  return { subtitle: "News", favorite: true, hasPrev: false, hasNext: true, onPrev: vi.fn(), onNext: vi.fn(), onFav: vi.fn(), ...over };
}

describe("the player's state on the window bus", () => {
  it("reports opening, each change of position, the next item, and closing", () => {
    mountPlayer({
      queue: [
        { url: `${PANEL}/series/u/p/1.mp4`, title: "Episode 1" },
        { url: `${PANEL}/series/u/p/2.mp4`, title: "Episode 2" },
      ],
    });
    setDuration(600);
    setPosition(30);
    advance(500);
    advance(500); // nothing changed: nothing sent
    press("down");
    unmountPlayer();
    expect(bus.states()).toEqual([
      { active: true, live: false, title: "Episode 1", position: 0, duration: 0 },
      { active: true, live: false, title: "Episode 1", position: 30, duration: 600 },
      { active: true, live: false, title: "Episode 2", position: 30, duration: 600 },
      // the next item starts from nothing
      { active: true, live: false, title: "Episode 2", position: 0, duration: 0 },
      { active: false, live: false, title: "" },
    ]);
  });

  it("carries the live context, and keeps the last position while the display is hidden", () => {
    mountPlayer({ url: `${PANEL}/live/u/p/1.m3u8`, title: "Channel 1", live: true, liveCtx: liveContext() });
    setDuration(Number.POSITIVE_INFINITY);
    setPosition(12);
    advance(500);
    advance(4_000); // the display hides
    setPosition(20);
    advance(2_000);
    expect(bus.states()).toEqual([
      { active: true, live: true, title: "Channel 1", subtitle: "News", favorite: true, hasPrev: false, hasNext: true, position: 0, duration: 0 },
      { active: true, live: true, title: "Channel 1", subtitle: "News", favorite: true, hasPrev: false, hasNext: true, position: 12, duration: 0 },
    ]);
  });
});

describe("commands from the controls bar", () => {
  it("closes once for two back commands", () => {
    const p = mountPlayer({ url: FILM, title: "Film" });
    bus.command("back");
    bus.command("back");
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("passes prev, next and fav to the live context and fullscreen to the host", () => {
    const ctx = liveContext();
    mountPlayer({ url: `${PANEL}/live/u/p/1.m3u8`, title: "Channel 1", live: true, liveCtx: ctx });
    for (const action of ["prev", "next", "next", "fav", "fullscreen", "unknown"]) bus.command(action);
    expect([vi.mocked(ctx.onPrev).mock.calls.length, vi.mocked(ctx.onNext).mock.calls.length, vi.mocked(ctx.onFav).mock.calls.length]).toEqual([1, 2, 1]);
    const host = (window as unknown as { appNative: { toggleFullscreen: ReturnType<typeof vi.fn> } }).appNative;
    expect(host.toggleFullscreen).toHaveBeenCalledTimes(1);
  });

  it("ignores live commands without a live context, and stops listening once closed", () => {
    const p = mountPlayer({ url: FILM, title: "Film" });
    bus.command("next");
    unmountPlayer();
    bus.command("back");
    expect(p.onClose).not.toHaveBeenCalled();
  });
});
