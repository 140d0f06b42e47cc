import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { evaluateStall, onStallState, STALL_THRESHOLDS, type StallState } from "./stallWatchdog";
import { dropSurface, playStream, stopStream, surfaceVideo } from "./videoSurface";

vi.mock("hls.js", async () => ({ default: (await import("../testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../testing/fakeLibraries")).fakeMpegts }));

const FILM = "http://panel.example.com:8080/movie/u/p/7.mp4";
const T0 = 1_700_000_000_000;

describe("evaluateStall", () => {
  it.each<[string, number, number, number, StallState]>([
    // no picture yet: measured from the request
    ["just requested", T0, 0, T0, "merge"],
    ["just inside the patience", T0, 0, T0 + STALL_THRESHOLDS.rabdare - 1, "merge"],
    ["patience over", T0, 0, T0 + STALL_THRESHOLDS.rabdare, "asteapta"],
    ["just before the first-picture limit", T0, 0, T0 + STALL_THRESHOLDS.primaImagine - 1, "asteapta"],
    ["no picture by the limit", T0, 0, T0 + STALL_THRESHOLDS.primaImagine, "mort"],
    // after a picture: measured from the last one
    ["fresh picture", T0, T0 + 30_000, T0 + 30_000 + STALL_THRESHOLDS.stagnare - 1, "merge"],
    ["stagnating", T0, T0 + 30_000, T0 + 30_000 + STALL_THRESHOLDS.stagnare, "asteapta"],
    ["just before dead", T0, T0 + 30_000, T0 + 30_000 + STALL_THRESHOLDS.mort - 1, "asteapta"],
    ["dead", T0, T0 + 30_000, T0 + 30_000 + STALL_THRESHOLDS.mort, "mort"],
  ])("%s", (_label, cerutLa, ultimulCadru, now, state) => {
    expect(evaluateStall({ cerutLa, ultimulCadru }, now)).toBe(state);
  });
});

describe("the watchdog on the surface", () => {
  let states: StallState[];
  let unsubscribe: () => void;
  let paused = false;

  beforeEach(() => {
    vi.useFakeTimers({ now: T0 });
    const video = surfaceVideo();
    Object.defineProperty(video, "paused", { get: () => paused, configurable: true });
    states = [];
    unsubscribe = onStallState((s) => states.push(s));
  });
  afterEach(() => {
    unsubscribe();
    dropSurface();
    paused = false;
    delete (window as unknown as { webOS?: unknown }).webOS;
    vi.useRealTimers();
  });

  const onWebOs = () => ((window as unknown as { webOS: unknown }).webOS = {});
  const frame = () => surfaceVideo().dispatchEvent(new Event("timeupdate"));

  it("never ticks in a plain browser", () => {
    playStream(FILM);
    vi.advanceTimersByTime(60_000);
    expect(states).toEqual(["merge"]);
  });

  it("without a picture reads merge, then asteapta from 2.5 s and mort from 20 s", () => {
    onWebOs();
    playStream(FILM);
    vi.advanceTimersByTime(2_000);
    expect(states).toEqual(["merge"]);
    vi.advanceTimersByTime(1_000); // tick at 3 s
    expect(states).toEqual(["merge", "asteapta"]);
    vi.advanceTimersByTime(16_000); // 19 s
    expect(states).toEqual(["merge", "asteapta"]);
    vi.advanceTimersByTime(1_000); // 20 s
    expect(states).toEqual(["merge", "asteapta", "mort"]);
  });

  it("after pictures stop, reads asteapta from 3 s and mort from 12 s", () => {
    onWebOs();
    playStream(FILM);
    vi.advanceTimersByTime(500);
    frame();
    vi.advanceTimersByTime(2_500); // 2.5 s after the picture
    expect(states).toEqual(["merge"]);
    vi.advanceTimersByTime(1_000);
    expect(states).toEqual(["merge", "asteapta"]);
    frame(); // pictures again
    vi.advanceTimersByTime(1_000);
    expect(states).toEqual(["merge", "asteapta", "merge"]);
    vi.advanceTimersByTime(10_000); // 11 s after the last picture
    expect(states.at(-1)).toBe("asteapta");
    vi.advanceTimersByTime(1_000);
    expect(states.at(-1)).toBe("mort");
  });

  it("does not count a long pause as a stall", () => {
    onWebOs();
    playStream(FILM);
    frame();
    paused = true;
    vi.advanceTimersByTime(60_000);
    paused = false;
    vi.advanceTimersByTime(2_000);
    expect(states).toEqual(["merge"]);
  });

  it("restarts its clock for the same stream only when the address changes", () => {
    onWebOs();
    playStream(FILM);
    vi.advanceTimersByTime(15_000);
    expect(states.at(-1)).toBe("asteapta");
    playStream(FILM); // same address: the clock runs on
    vi.advanceTimersByTime(5_000);
    expect(states.at(-1)).toBe("mort");
    playStream("http://panel.example.com:8080/movie/u/p/8.mp4"); // swapped
    expect(states.at(-1)).toBe("merge");
  });

  it("stops with the stream, and a throwing listener does not stop the others", () => {
    onWebOs();
    const off = onStallState((s) => {
      if (s !== "merge") throw new Error("listener broke");
    });
    playStream(FILM);
    vi.advanceTimersByTime(3_000);
    expect(states.at(-1)).toBe("asteapta");
    stopStream();
    expect(states.at(-1)).toBe("merge");
    vi.advanceTimersByTime(30_000);
    expect(states.at(-1)).toBe("merge");
    off();
  });
});
