import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startMpvEngine, type MpvNative } from "./mpvEngine";

function fakeBridge(overrides: Partial<MpvNative> = {}) {
  return {
    available: true,
    play: vi.fn(async () => true),
    stop: vi.fn(async () => true),
    stats: vi.fn(async () => ({ resolution: "1920x1080", bitrate: "4.2 Mbps", net: "" })),
    pause: vi.fn(async (): Promise<unknown> => undefined),
    position: vi.fn(async () => ({ position: 42, duration: 0 })),
    seek: vi.fn(async () => undefined),
    ...overrides,
  } satisfies MpvNative;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the external-player handle", () => {
  it("hides the element, plays the address alone and answers polled values", async () => {
    const video = document.createElement("video");
    const bridge = fakeBridge();
    const handle = startMpvEngine(video, "http://tv.example.com/live/u/p/1.ts", bridge);

    expect(video.style.visibility).toBe("hidden");
    expect(bridge.play).toHaveBeenCalledWith("http://tv.example.com/live/u/p/1.ts");
    expect(handle.kind).toBe("native");
    expect(handle.swap).toBeUndefined();
    expect(handle.stats()).toEqual({ resolution: "", bitrate: "", net: "" });
    expect(handle.position()).toEqual({ position: 0, duration: 0 });

    await vi.advanceTimersByTimeAsync(500);
    expect(handle.stats()).toEqual({ resolution: "1920x1080", bitrate: "4.2 Mbps", net: "" });
    expect(handle.position()).toEqual({ position: 42, duration: 0 });

    handle.destroy();
    expect(bridge.stop).toHaveBeenCalledTimes(1);
    expect(video.style.visibility).toBe("");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(bridge.stats).toHaveBeenCalledTimes(1);
  });

  it("keeps the last values when a poll fails", async () => {
    const bridge = fakeBridge();
    const handle = startMpvEngine(document.createElement("video"), "http://tv.example.com/a.mkv", bridge);
    await vi.advanceTimersByTimeAsync(500);
    vi.mocked(bridge.stats).mockRejectedValue(new Error("gone"));
    vi.mocked(bridge.position).mockRejectedValue(new Error("gone"));
    await vi.advanceTimersByTimeAsync(500);
    expect(handle.stats().resolution).toBe("1920x1080");
    expect(handle.position().position).toBe(42);
    handle.destroy();
  });

  it("tracks pause locally and prefers setPaused when the bridge has it", () => {
    const setPaused = vi.fn(async () => undefined);
    const withSet = fakeBridge({ setPaused });
    const a = startMpvEngine(document.createElement("video"), "http://tv.example.com/a.mkv", withSet);
    a.togglePause();
    expect(a.paused?.()).toBe(true);
    a.setPaused(false);
    expect(setPaused).toHaveBeenCalledWith(false);
    expect(a.paused?.()).toBe(false);
    a.seek(-10, false);
    expect(withSet.seek).toHaveBeenCalledWith(-10, false);
    a.destroy();

    const bare = fakeBridge({ pause: vi.fn(() => Promise.reject(new Error("refused"))) });
    const b = startMpvEngine(document.createElement("video"), "http://tv.example.com/a.mkv", bare);
    b.setPaused(true);
    expect(bare.pause).toHaveBeenCalledTimes(1);
    expect(b.paused?.()).toBe(true);
    b.destroy();
  });
});
