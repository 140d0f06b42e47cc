import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NO_ANSWER_MS, startNativeEngine } from "./nativeEngine";

const LIVE = "http://panel.example.com/live/u/p/1.ts";
const OTHER = "http://panel.example.com/live/u/p/2.ts";

function element(): HTMLVideoElement {
  const video = document.createElement("video");
  let ready = 0;
  Object.defineProperty(video, "readyState", { get: () => ready, configurable: true });
  video.play = () => Promise.resolve();
  (video as unknown as { answer(): void }).answer = () => {
    ready = 1;
    video.dispatchEvent(new Event("loadedmetadata"));
  };
  return video;
}

const answer = (video: HTMLVideoElement) => (video as unknown as { answer(): void }).answer();

describe("an address that never answers on the element", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("is given up once, after the wait, and its connection let go", () => {
    const video = element();
    const onError = vi.fn();
    startNativeEngine(video, LIVE, onError);
    vi.advanceTimersByTime(NO_ANSWER_MS - 1);
    expect(onError).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onError).toHaveBeenCalledExactlyOnceWith("stream indisponibil");
    expect(video.getAttribute("src")).toBeNull();
    vi.advanceTimersByTime(10 * NO_ANSWER_MS);
    expect(onError).toHaveBeenCalledOnce();
  });

  it.each([
    // label, what happens before the wait is over, errors reported
    ["the source answers", (v: HTMLVideoElement) => answer(v), []],
    ["the element fails first", (v: HTMLVideoElement) => v.dispatchEvent(new Event("error")), ["playback error"]],
  ])("is not given up when %s", (_label, before, errors) => {
    const video = element();
    const onError = vi.fn();
    startNativeEngine(video, LIVE, onError);
    vi.advanceTimersByTime(NO_ANSWER_MS / 2);
    before(video);
    vi.advanceTimersByTime(2 * NO_ANSWER_MS);
    expect(onError.mock.calls.map(([m]) => m)).toEqual(errors);
    expect(video.getAttribute("src")).toBe(LIVE);
  });

  it("waits anew while data comes in, and gives up once it stops", () => {
    // A film whose index lies at its end shows nothing until its download gets there.
    const video = element();
    const onError = vi.fn();
    startNativeEngine(video, LIVE, onError);
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(NO_ANSWER_MS - 1_000);
      video.dispatchEvent(new Event("progress"));
    }
    expect(onError).not.toHaveBeenCalled();
    vi.advanceTimersByTime(NO_ANSWER_MS);
    expect(onError).toHaveBeenCalledExactlyOnceWith("stream indisponibil");
    // Data after the wait is over starts nothing again.
    video.dispatchEvent(new Event("progress"));
    vi.advanceTimersByTime(2 * NO_ANSWER_MS);
    expect(onError).toHaveBeenCalledOnce();
  });

  it("waits anew for an address swapped in, and not at all once destroyed", () => {
    const video = element();
    const onError = vi.fn();
    const handle = startNativeEngine(video, LIVE, onError);
    answer(video);
    Object.defineProperty(video, "readyState", { get: () => 0, configurable: true });
    handle.swap?.(OTHER);
    vi.advanceTimersByTime(NO_ANSWER_MS);
    expect(onError).toHaveBeenCalledExactlyOnceWith("stream indisponibil");

    onError.mockClear();
    handle.swap?.(LIVE);
    handle.destroy();
    vi.advanceTimersByTime(2 * NO_ANSWER_MS);
    expect(onError).not.toHaveBeenCalled();
  });
});
