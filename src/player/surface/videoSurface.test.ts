import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetFilmRelay } from "../../core/net/filmRelay";
import { BLOCKED_STREAM, forgetEngineCapabilities } from "../../platform/urlFlux";
import { libraryState, resetLibraries } from "../testing/fakeLibraries";
import {
  claimSurface,
  currentOwner,
  currentStreamUrl,
  dropSurface,
  expandSurface,
  playStream,
  releaseSurface,
  restartStream,
  setSurfaceAspect,
  surfaceVideo,
} from "./videoSurface";

vi.mock("hls.js", async () => ({ default: (await import("../testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../testing/fakeLibraries")).fakeMpegts }));

const PANEL = "http://panel.example.com:8080";
const FILM = `${PANEL}/movie/u/p/7.mp4`;
const OTHER_FILM = `${PANEL}/movie/u/p/8.mkv`;

type Rect = { left: number; top: number; width: number; height: number };

const holders: HTMLElement[] = [];

/** A placeholder in the document whose box the test sets. */
function placeholder(rect: Rect): HTMLElement & { rect: Rect } {
  const el = document.createElement("div") as unknown as HTMLElement & { rect: Rect };
  el.rect = rect;
  el.getBoundingClientRect = () => ({ ...el.rect, right: el.rect.left + el.rect.width, bottom: el.rect.top + el.rect.height, x: el.rect.left, y: el.rect.top, toJSON: () => ({}) });
  document.body.appendChild(el);
  holders.push(el);
  return el;
}

function box(): HTMLElement {
  return surfaceVideo().parentElement as HTMLElement;
}

function boxPlace(): string {
  const s = box().style;
  return [s.left, s.top, s.width, s.height, s.display].join(" ");
}

beforeEach(() => {
  resetLibraries();
  forgetEngineCapabilities();
  vi.useFakeTimers();
});
afterEach(() => {
  dropSurface();
  vi.useRealTimers();
  for (const el of holders.splice(0)) el.remove();
});

describe("ownership and placement", () => {
  it("creates one hidden fixed box with the element, once", () => {
    const video = surfaceVideo();
    expect(surfaceVideo()).toBe(video);
    expect(document.querySelectorAll("video")).toHaveLength(1);
    expect(video.autoplay).toBe(true);
    expect(video.hasAttribute("playsinline")).toBe(true);
    expect(box().style.position).toBe("fixed");
    expect(box().style.display).toBe("none");
    expect(box().style.pointerEvents).toBe("none");
    expect(box().parentElement).toBe(document.body);
  });

  it("lays the box over the placeholder in whole pixels and follows it", () => {
    const holder = placeholder({ left: 10.4, top: 20.6, width: 640.5, height: 360.2 });
    const video = claimSurface("preview", holder, { muted: true });
    expect(video).toBe(surfaceVideo());
    expect(boxPlace()).toBe("10px 21px 641px 360px block");
    expect([box().style.zIndex, video.muted]).toEqual(["5", true]);

    holder.rect = { left: 100, top: 50, width: 800, height: 450 };
    vi.advanceTimersByTime(249);
    expect(boxPlace()).toBe("10px 21px 641px 360px block");
    vi.advanceTimersByTime(1);
    expect(boxPlace()).toBe("100px 50px 800px 450px block");

    // A box below one pixel, or a placeholder gone from the page, moves nothing.
    holder.rect = { left: 0, top: 0, width: 0, height: 300 };
    vi.advanceTimersByTime(250);
    expect(boxPlace()).toBe("100px 50px 800px 450px block");
    holder.rect = { left: 5, top: 5, width: 1, height: 1 }; // just big enough
    window.dispatchEvent(new Event("resize"));
    expect(boxPlace()).toBe("5px 5px 1px 1px block");
    holder.remove();
    holder.rect = { left: 9, top: 9, width: 90, height: 90 };
    vi.advanceTimersByTime(250);
    expect(boxPlace()).toBe("5px 5px 1px 1px block");
  });

  it("hands the running stream to the next owner claiming in the same turn", () => {
    claimSurface("preview", placeholder({ left: 0, top: 0, width: 320, height: 180 }), { muted: true });
    const handle = playStream(FILM);
    releaseSurface("preview");
    claimSurface("player", placeholder({ left: 0, top: 0, width: 1920, height: 1080 }), { layer: 55 });
    expect(playStream(FILM)).toBe(handle);
    // the deferred release
    vi.advanceTimersByTime(0);
    expect(currentOwner()).toBe("player");
    expect(currentStreamUrl()).toBe(FILM);
    expect(surfaceVideo().src).toBe(FILM);
    expect([box().style.zIndex, box().style.display, surfaceVideo().muted]).toEqual(["55", "block", false]);
  });

  it("ignores a release by an owner that is no longer current", () => {
    claimSurface("preview", placeholder({ left: 0, top: 0, width: 320, height: 180 }));
    claimSurface("player", placeholder({ left: 0, top: 0, width: 1920, height: 1080 }));
    playStream(FILM);
    releaseSurface("preview");
    vi.runOnlyPendingTimers();
    expect([currentOwner(), currentStreamUrl(), box().style.display]).toEqual(["player", FILM, "block"]);
  });

  it("hides the surface and stops the stream when the release is not followed by a claim", () => {
    claimSurface("player", placeholder({ left: 0, top: 0, width: 320, height: 180 }));
    playStream(FILM);
    releaseSurface("player");
    expect(currentStreamUrl()).toBe(FILM); // not before the turn ends
    vi.advanceTimersByTime(0);
    expect([currentOwner(), currentStreamUrl(), box().style.display]).toEqual([null, "", "none"]);
    expect(surfaceVideo().getAttribute("src")).toBeNull();
  });

  it("drops at once whoever owns it", () => {
    claimSurface("player", placeholder({ left: 0, top: 0, width: 320, height: 180 }));
    playStream(FILM);
    dropSurface();
    expect([currentOwner(), currentStreamUrl(), box().style.display]).toEqual([null, "", "none"]);
  });

  it("expands to the window only while shown, and stops following the placeholder", () => {
    expandSurface();
    expect(box().style.display).toBe("none");
    const holder = placeholder({ left: 10, top: 10, width: 320, height: 180 });
    claimSurface("preview", holder);
    expandSurface();
    expect(boxPlace()).toBe(`0px 0px ${window.innerWidth}px ${window.innerHeight}px block`);
    expect(box().style.zIndex).toBe("55");
    holder.rect = { left: 50, top: 50, width: 100, height: 100 };
    vi.advanceTimersByTime(500);
    expect(box().style.left).toBe("0px");
    expandSurface(70);
    expect(box().style.zIndex).toBe("70");
  });

  it.each([
    // mode, video size, box size, object fit, transform
    ["fill", [640, 480], [1600, 900], "contain", `scaleX(${1600 / 900 / (640 / 480)})`], // 4:3 in 16:9
    ["fill", [1920, 1080], [800, 800], "contain", `scaleY(${1 / (800 / 800 / (1920 / 1080))})`],
    ["fill", [1920, 1080], [1600, 900], "contain", ""], // same shape
    ["fill", [0, 0], [1600, 900], "contain", ""], // no picture yet
    ["fit", [1920, 1080], [800, 800], "contain", ""],
    ["zoom", [1920, 1080], [800, 800], "cover", ""],
    ["cover", [1920, 1080], [800, 800], "cover", ""],
    ["fit", [720, 576], [1600, 900], "contain", `scaleX(${1600 / 900 / (720 / 576)})`], // SD is always stretched
  ] as const)("aspect %s with a %j picture in a %j box", (mode, [vw, vh], [bw, bh], fit, transform) => {
    claimSurface("player", placeholder({ left: 0, top: 0, width: bw, height: bh }));
    const video = surfaceVideo();
    Object.defineProperties(video, { videoWidth: { value: vw, configurable: true }, videoHeight: { value: vh, configurable: true } });
    box().getBoundingClientRect = () => ({ left: 0, top: 0, width: bw, height: bh }) as DOMRect;
    setSurfaceAspect(mode);
    expect([video.style.objectFit, video.style.transform]).toEqual([fit, transform]);
  });
});

describe("streams on the surface", () => {
  it("keeps the handle for the same address and stops on an empty one", () => {
    const first = vi.fn();
    const handle = playStream(FILM, first);
    const second = vi.fn();
    expect(playStream(FILM, second)).toBe(handle);
    // Errors go to whichever callback is current when they happen.
    surfaceVideo().dispatchEvent(new Event("error"));
    expect([first.mock.calls.length, second.mock.calls]).toEqual([0, [["playback error"]]]);

    expect(playStream("")).toBeNull();
    expect(currentStreamUrl()).toBe("");
    expect(surfaceVideo().getAttribute("src")).toBeNull();
  });

  it("swaps the address in place when the element engine would be chosen again", () => {
    const handle = playStream(FILM);
    expect(playStream(OTHER_FILM)).toBe(handle);
    expect([surfaceVideo().src, currentStreamUrl()]).toEqual([OTHER_FILM, OTHER_FILM]);
  });

  it("does not swap to an address the guard refuses", () => {
    const handle = playStream(FILM);
    const onError = vi.fn();
    const next = playStream("http://192.168.1.20/movie/u/p/9.mp4", onError);
    expect(next).not.toBe(handle);
    expect(onError).toHaveBeenCalledExactlyOnceWith(BLOCKED_STREAM);
    expect(next?.swap).toBeUndefined();
    // The old stream is gone, not left playing the previous address.
    expect(surfaceVideo().getAttribute("src")).toBeNull();
  });

  it("starts a new engine when the new address needs another one", () => {
    libraryState.mseLive = true;
    const handle = playStream(FILM);
    const live = `${PANEL}/live/u/p/3.ts`;
    const next = playStream(live);
    expect(next).not.toBe(handle);
    expect(libraryState.mpegtsPlayers.map((p) => p.source.url)).toEqual([live]);
    expect(surfaceVideo().getAttribute("src")).toBeNull();
  });

  it("replaces a handle without swap by a new engine and destroys the old one", () => {
    libraryState.mseLive = true;
    playStream(`${PANEL}/live/u/p/3.ts`);
    const [old] = libraryState.mpegtsPlayers;
    playStream(FILM);
    expect(old.calls).toContain("destroy");
    expect(surfaceVideo().src).toBe(FILM);
  });

  it("plays an on-demand film through the host's relay, on a swap and a restart too, and a live channel from its own address", () => {
    const relay = "http://127.0.0.1:40000/s/velorafilm/";
    (window as unknown as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = { schemeUrl: (path: string, scheme: string) => (scheme === "velorafilm" ? relay + path : "") };
    forgetFilmRelay();
    try {
      const film = `${PANEL}/movie/u/p/7.ts`;
      const episode = `${PANEL}/series/u/p/9.ts`;
      const through = (url: string) => `${relay}?u=${encodeURIComponent(url)}`;
      const handle = playStream(film, null, { onDemand: true });
      expect([currentStreamUrl(), surfaceVideo().src]).toEqual([film, through(film)]);
      expect(playStream(episode, null, { onDemand: true })).toBe(handle);
      expect(surfaceVideo().src).toBe(through(episode));
      restartStream();
      expect([currentStreamUrl(), surfaceVideo().src]).toEqual([episode, through(episode)]);
      const channel = `${PANEL}/channels/5`;
      playStream(channel);
      expect([currentStreamUrl(), surfaceVideo().src]).toEqual([channel, channel]);
    } finally {
      delete (window as unknown as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
      forgetFilmRelay();
    }
  });

  it("restarts the current address with a fresh engine", () => {
    expect(restartStream()).toBeNull();
    const handle = playStream(FILM);
    const onError = vi.fn();
    const again = restartStream(onError);
    expect(again).not.toBe(handle);
    expect([currentStreamUrl(), surfaceVideo().src]).toEqual([FILM, FILM]);
    surfaceVideo().dispatchEvent(new Event("error"));
    expect(onError).toHaveBeenCalledWith("playback error");
  });
});
