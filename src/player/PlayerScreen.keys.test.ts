import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getToasts } from "../core/stores/toasts";
import { OSD_HIDE_MS } from "./useOsd";
import {
  advance,
  fire,
  media,
  mountPlayer,
  press,
  setDuration,
  setElementTracks,
  setPosition,
  setUpPlayerTest,
  tearDownPlayerTest,
  unmountPlayer,
  video,
  view,
  type KeyName,
} from "./testing/playerHarness";
import type { QueueItem } from "./playerTypes";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

const FILM = "http://panel.example.com:8080/movie/u/p/7.mp4";
/** The wait after the last digit of a channel number. */
const DIGITS_MS = 1_800;
const channel = (n: number): QueueItem => ({ url: `http://panel.example.com:8080/live/u/p/${n}.m3u8`, title: `Channel ${n}` });
const channels = (count: number) => Array.from({ length: count }, (_, i) => channel(i + 1));

beforeEach(setUpPlayerTest);
afterEach(tearDownPlayerTest);

/** A film that plays: a duration, a position, the element running. */
function playingFilm(): void {
  mountPlayer({ url: FILM, title: "Film" });
  setDuration(600);
  setPosition(100);
  media.paused = false;
}

function hideOsd(): void {
  advance(OSD_HIDE_MS);
  expect(view.osd()).toBeNull();
}

describe("play and pause", () => {
  it("with the display hidden, the first OK only shows it; a second OK within 4 s pauses", () => {
    playingFilm();
    hideOsd();
    press("enter");
    expect(view.osd()).not.toBeNull();
    expect(media.paused).toBe(false);
    advance(OSD_HIDE_MS - 1);
    press("enter");
    expect(media.paused).toBe(true);
  });

  it("keeps the display up while paused, and hides it 4 s after the next activity once playing again", () => {
    playingFilm();
    press("enter"); // the display is up at opening: this pauses
    advance(150);
    advance(OSD_HIDE_MS * 3);
    expect(view.osd()).not.toBeNull();
    press("play");
    expect(media.paused).toBe(false);
    advance(OSD_HIDE_MS - 1);
    expect(view.osd()).not.toBeNull();
    advance(1);
    expect(view.osd()).toBeNull();
  });

  it("asks the engine 150 ms after a toggle whether it paused", () => {
    playingFilm();
    // Clear of the 500 ms progress copy and the stall watchdog's second, which ask too.
    advance(1_230);
    const asked: number[] = [];
    Object.defineProperty(video(), "paused", {
      get: () => (asked.push(Date.now()), media.paused),
      configurable: true,
    });
    const pressedAt = Date.now();
    press("enter");
    const since = () => asked.filter((t) => t > pressedAt).map((t) => t - pressedAt);
    advance(149);
    expect(since()).toEqual([]);
    advance(1);
    expect(since()).toEqual([150]);
  });

  it("shows the display on mouse movement", () => {
    playingFilm();
    hideOsd();
    act(() => {
      window.dispatchEvent(new MouseEvent("mousemove"));
    });
    expect(view.osd()).not.toBeNull();
  });
});

describe("seeking", () => {
  it.each<[KeyName, number]>([
    ["right", 110],
    ["left", 90],
    ["forward", 130],
    ["rewind", 70],
  ])("%s on a film moves to %i s", (key, at) => {
    playingFilm();
    const event = press(key);
    expect(video().currentTime).toBe(at);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each<KeyName>(["right", "left", "forward", "rewind", "pause"])("%s on a live channel only shows the display", (key) => {
    mountPlayer({ queue: channels(3), live: true });
    setDuration(Number.POSITIVE_INFINITY);
    setPosition(100);
    media.paused = false;
    hideOsd();
    const event = press(key);
    expect([video().currentTime, media.paused, event.defaultPrevented]).toEqual([100, false, true]);
    expect(view.osd()).not.toBeNull();
  });
});

describe("the queue", () => {
  it.each<[string, number, KeyName]>([
    ["up on the first item", 0, "up"],
    ["down on the last item", 2, "down"],
    ["channel up on the first item", 0, "channelup"],
  ])("%s changes nothing but shows the display", (_label, index, key) => {
    const p = mountPlayer({ queue: channels(3), queueIndex: index, live: true });
    const src = video().src;
    hideOsd();
    press(key);
    expect(p.onIndexChange.mock.calls).toEqual([[index]]);
    expect(video().src).toBe(src);
    expect(view.osd()).not.toBeNull();
  });

  it("steps with up and down and tells the caller each index", () => {
    const p = mountPlayer({ queue: channels(3), queueIndex: 1, live: true });
    press("down");
    expect(video().src).toBe(channel(3).url);
    press("up");
    press("up");
    expect(video().src).toBe(channel(1).url);
    expect(p.onIndexChange.mock.calls).toEqual([[1], [2], [1], [0]]);
  });

  it("treats an index beyond the end as the last item", () => {
    const p = mountPlayer({ queue: channels(3), queueIndex: 9, live: true });
    expect(video().src).toBe(channel(3).url);
    press("down");
    expect(p.onIndexChange.mock.calls).toEqual([[2]]);
  });
});

describe("the track dialog owns every key but Back", () => {
  function withSubtitles() {
    setElementTracks(
      [],
      [
        { kind: "subtitles", label: "Română", language: "ro", mode: "disabled" },
        { kind: "subtitles", label: "English", language: "en", mode: "disabled" },
      ],
    );
  }

  it("moves within the dialog on a queue without stepping it, and chooses without pausing", () => {
    withSubtitles();
    const p = mountPlayer({ queue: channels(3), queueIndex: 1, live: true });
    setDuration(600);
    media.paused = false;
    fire("loadedmetadata");
    press("yellow");
    advance(40); // the track dialog's first focus
    const rows = [...view.dialog()!.querySelectorAll<HTMLElement>("[role=option]")];
    expect(rows.map((r) => r.textContent)).toEqual(["Română", "English"]);
    expect(document.activeElement).toBe(rows[0]);

    press("down");
    expect(document.activeElement).toBe(rows[1]);
    press(5);
    expect(view.badge()).toBeNull();
    expect(p.onIndexChange.mock.calls).toEqual([[1]]);
    expect(view.dialog()).not.toBeNull();

    press("enter");
    expect(view.dialog()).toBeNull();
    expect(media.paused).toBe(false);
    expect((video().textTracks as unknown as { mode: string }[]).map((t) => t.mode)).toEqual(["disabled", "showing"]);
  });

  it("stays open with its focus under the zapping and colour keys, so OK still chooses", () => {
    setElementTracks(
      [
        { label: "", language: "ron", enabled: true },
        { label: "", language: "eng", enabled: false },
      ],
      [
        { kind: "subtitles", label: "Română", language: "ro", mode: "disabled" },
        { kind: "subtitles", label: "English", language: "en", mode: "disabled" },
      ],
    );
    const p = mountPlayer({ queue: channels(3), queueIndex: 1, live: true });
    fire("loadedmetadata");
    press("yellow");
    advance(40); // the track dialog's first focus
    const rows = [...view.dialog()!.querySelectorAll<HTMLElement>("[role=option]")];
    press("down");
    expect(document.activeElement).toBe(rows[1]);

    for (const key of ["channeldown", "channelup", "green", "yellow", "playpause"] as const) press(key);
    advance(40); // the track dialog's first focus
    expect(p.onIndexChange.mock.calls).toEqual([[1]]);
    expect(view.dialog()?.getAttribute("aria-label")).toBe("Subtitles");
    expect(document.activeElement).toBe(rows[1]);

    press("enter");
    expect(view.dialog()).toBeNull();
    expect((video().textTracks as unknown as { mode: string }[]).map((t) => t.mode)).toEqual(["disabled", "showing"]);
  });

  it("closes on Back and leaves the player open", () => {
    withSubtitles();
    const p = mountPlayer({ url: FILM, title: "Film" });
    fire("loadedmetadata");
    press("yellow");
    advance(40); // the track dialog's first focus
    press("back");
    expect(view.dialog()).toBeNull();
    expect(p.onClose).not.toHaveBeenCalled();
    press("back");
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it("opens the audio dialog with green only when there are two audio tracks to choose from", () => {
    setElementTracks(
      [
        { label: "", language: "ron", enabled: true },
        { label: "", language: "eng", enabled: false },
      ],
      [],
    );
    mountPlayer({ url: FILM, title: "Film" });
    fire("loadedmetadata");
    press("yellow");
    expect(view.dialog()).toBeNull();
    press("green");
    advance(40); // the track dialog's first focus
    expect(view.dialog()?.getAttribute("aria-label")).toBe("Audio track");
    // The active track has the focus: Down, then OK, takes the second.
    press("down");
    press("enter");
    expect((video() as unknown as { audioTracks: { enabled: boolean }[] }).audioTracks.map((t) => t.enabled)).toEqual([false, true]);
  });
});

describe("the error view owns OK and the arrows, not the zapping keys", () => {
  it("OK presses Retry instead of pausing, and the arrows do not seek", () => {
    playingFilm();
    fire("error");
    expect(view.error()).not.toBeNull();
    // Retry takes the focus 30 ms after the view opens, as in every dialog.
    advance(29);
    expect(document.activeElement?.textContent).not.toBe("Retry");
    advance(1);
    expect(document.activeElement?.textContent).toBe("Retry");
    press("left");
    expect(video().currentTime).toBe(100);
    press("enter");
    expect(media.paused).toBe(false);
    expect(view.error()).toBeNull();
    expect(view.spinner()).not.toBeNull();
  });

  it("lets channel down zap away from a dead channel", () => {
    const p = mountPlayer({ queue: channels(3), live: true });
    fire("error");
    expect(view.error()).not.toBeNull();
    press("channeldown");
    expect([view.error(), video().src]).toEqual([null, channel(2).url]);
    expect(p.onIndexChange.mock.calls).toEqual([[0], [1]]);
  });
});

describe("channel numbers", () => {
  const toastTexts = () => getToasts().map((t) => [t.kind, t.text]);

  it("shows the typed digits, then tells that channel 12 is not among 10, and stays", () => {
    const p = mountPlayer({ queue: channels(10), live: true });
    press(1);
    press(2);
    expect(view.badge()?.textContent).toBe("12");
    expect(view.badge()?.getAttribute("aria-label")).toBe("12");
    advance(DIGITS_MS - 1);
    expect(toastTexts()).toEqual([]);
    advance(1);
    expect(view.badge()).toBeNull();
    expect(toastTexts()).toEqual([["info", "Channel 12 does not exist here — this group has 10 channels."]]);
    expect(p.onIndexChange.mock.calls).toEqual([[0]]);
  });

  it("treats 0 as out of range too", () => {
    mountPlayer({ queue: channels(10), live: true });
    press(0);
    advance(DIGITS_MS);
    expect(toastTexts()).toEqual([["info", "Channel 0 does not exist here — this group has 10 channels."]]);
  });

  it("keeps the first four of five digits", () => {
    mountPlayer({ queue: channels(10), live: true });
    for (const d of [1, 2, 3, 4, 5]) press(d);
    expect(view.badge()?.textContent).toBe("1234");
  });

  it("restarts the wait with each digit and moves to item n − 1", () => {
    const p = mountPlayer({ queue: channels(10), live: true });
    press(1);
    advance(DIGITS_MS - 1);
    press(0);
    advance(DIGITS_MS - 1);
    expect(video().src).toBe(channel(1).url);
    advance(1);
    expect(video().src).toBe(channel(10).url);
    expect(p.onIndexChange.mock.calls).toEqual([[0], [9]]);
  });

  it("does nothing after the player has closed", () => {
    const p = mountPlayer({ queue: channels(3), live: true });
    // Out of range: a pick left pending would show in a toast.
    press(7);
    unmountPlayer();
    advance(DIGITS_MS * 2);
    expect(toastTexts()).toEqual([]);
    expect(p.onIndexChange.mock.calls).toEqual([[0]]);
  });

  it("types nothing without a queue", () => {
    mountPlayer({ url: FILM, title: "Film" });
    press(3);
    expect(view.badge()).toBeNull();
  });
});

describe("Back and Exit", () => {
  it.each<KeyName>(["back", "exit"])("%s closes the player", (key) => {
    const exit = vi.fn(() => Promise.resolve());
    (window as unknown as { appNative?: unknown }).appNative = { exit };
    const p = mountPlayer({ url: FILM, title: "Film" });
    press(key);
    expect(p.onClose).toHaveBeenCalledTimes(1);
    expect(exit).not.toHaveBeenCalled();
  });
});
