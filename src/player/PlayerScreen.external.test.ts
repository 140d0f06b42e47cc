import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { findContinue, saveContinue } from "../core/stores/continueWatching";
import { PROGRESS_MS } from "./playbackSession";
import type { ResumeInfo } from "./playerTypes";
import { mountPlayer, setUpPlayerTest, tearDownPlayerTest, unmountPlayer, video, view } from "./testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

// The engine choice reads the bridge once, when it loads: it must be there first.
const bridge = vi.hoisted(() => {
  const listeners = new Set<(event: { type?: string; text?: string }) => void>();
  const state = { position: 0, duration: 0 };
  const bridge = {
    available: true,
    state,
    play: vi.fn(async () => true),
    stop: vi.fn(async () => true),
    stats: vi.fn(async () => ({ resolution: "1920x1080", bitrate: "", net: "" })),
    pause: vi.fn(async () => undefined),
    setPaused: vi.fn(async () => undefined),
    position: vi.fn(async () => ({ ...state })),
    seek: vi.fn(async () => undefined),
    osc: vi.fn(async () => undefined),
    onEvent: vi.fn((cb: (event: { type?: string; text?: string }) => void) => {
      listeners.add(cb);
      return () => listeners.delete(cb);
    }),
    emit: (event: { type?: string; text?: string }) => listeners.forEach((cb) => cb(event)),
    listening: () => listeners.size,
  };
  (globalThis as unknown as { mpvNative: unknown }).mpvNative = bridge;
  return bridge;
});

const PANEL = "http://panel.example.com:8080";
const FILM = `${PANEL}/movie/u/p/7.mkv`;
const RESUME: ResumeInfo = { kind: "movie", id: 7, name: "Film", poster: "", ext: "mkv", linie: `${PANEL}/|u` };

beforeEach(() => {
  setUpPlayerTest();
  bridge.state.position = 0;
  bridge.state.duration = 0;
  vi.clearAllMocks();
});
afterEach(tearDownPlayerTest);

async function advance(ms: number): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

function emit(type: string, text?: string): void {
  act(() => bridge.emit({ type, text }));
}

describe("the external player", () => {
  it("plays the address there and hides the spinner when it has loaded", async () => {
    mountPlayer({ url: FILM, title: "Film" });
    await advance(0);
    expect(bridge.play).toHaveBeenCalledWith(FILM);
    expect(video().style.visibility).toBe("hidden");
    expect(view.spinner()).not.toBeNull();
    emit("loaded");
    expect(view.spinner()).toBeNull();
  });

  it("resumes when loaded, and saves nothing before that even with a duration known", async () => {
    saveContinue({ ...RESUME, url: FILM, positionMs: 120_000, durationMs: 600_000 });
    bridge.state.duration = 600; // the player knows the length before it has sought
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    await advance(10_000); // the first save
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(120_000);
    emit("loaded");
    expect(bridge.seek).toHaveBeenCalledWith(120, true);
    bridge.state.position = 121;
    await advance(10_000); // the next save
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(121_000);
  });

  it("keeps the entry when closed before the stream has loaded", async () => {
    saveContinue({ ...RESUME, url: FILM, positionMs: 120_000, durationMs: 600_000 });
    bridge.state.duration = 600;
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    await advance(PROGRESS_MS);
    unmountPlayer();
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(120_000);
  });

  it.each([
    // event text, hint shown
    ["no such file", "no such file"],
    [undefined, "The channel could not be played. Try again, or pick another channel."],
  ])("shows an error event (%s) in the error view", async (text, hint) => {
    mountPlayer({ url: FILM, title: "Film" });
    emit("error", text);
    expect(view.error()?.textContent).toContain(hint);
    expect(view.spinner()).toBeNull();
  });

  it("moves to the next item when the stream ends, following only the current item's events", async () => {
    const p = mountPlayer({
      queue: [
        { url: `${PANEL}/series/u/p/1.mkv`, title: "Episode 1" },
        { url: `${PANEL}/series/u/p/2.mkv`, title: "Episode 2" },
      ],
    });
    emit("ended");
    expect(p.onIndexChange.mock.calls).toEqual([[0], [1]]);
    expect(bridge.listening()).toBe(1);
    unmountPlayer();
    expect(bridge.listening()).toBe(0);
  });

  it("lets the external controller show only while the stream has a duration, and never after closing", async () => {
    mountPlayer({ url: FILM, title: "Film" });
    expect(bridge.osc.mock.calls).toEqual([["never"]]);
    bridge.state.duration = 600;
    await advance(PROGRESS_MS * 2);
    expect(bridge.osc.mock.calls).toEqual([["never"], ["auto"]]);
    unmountPlayer();
    expect(bridge.osc.mock.calls).toEqual([["never"], ["auto"], ["never"]]);
  });
});
