import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { findContinue, getContinue, saveContinue, type ContinueItem } from "../core/stores/continueWatching";
import { setPrefs } from "../core/stores/playbackPrefs";
import { TRACK_READ_MS } from "./playbackSession";
import type { QueueItem, ResumeInfo } from "./playerTypes";
import { claimSurface, currentOwner, playStream, surfaceVideo } from "./surface";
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
} from "./testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

const PANEL = "http://panel.example.com:8080";
const FILM = `${PANEL}/movie/u/p/7.mp4`;
const RESUME: ResumeInfo = { kind: "movie", id: 7, name: "Film", poster: `${PANEL}/img/7.jpg`, ext: "mp4", catId: "3", catName: "Drama", linie: `${PANEL}/|u` };
const episode = (n: number): QueueItem => ({
  url: `${PANEL}/series/u/p/${n}.mp4`,
  title: `Episode ${n}`,
  resume: { kind: "episode", id: n, name: `Episode ${n}`, poster: "", ext: "mp4", seriesId: 40, linie: `${PANEL}/|u` },
});
const channel = (n: number): QueueItem => ({ url: `${PANEL}/live/u/p/${n}.m3u8`, title: `Channel ${n}` });

function stored(positionMs: number, over: Partial<ContinueItem> = {}): void {
  saveContinue({ ...RESUME, url: FILM, positionMs, durationMs: 600_000, ...over });
}

beforeEach(() => {
  setUpPlayerTest();
  setPrefs({ audioLang: "auto", subLang: "off", subScale: "normal", aspect: "fit" });
});
afterEach(tearDownPlayerTest);

describe("resume on the shared element", () => {
  it.each([
    // stored position ms, element duration s, current time after the metadata
    [8_000, 600, 0], // ignored: the film starts at 0
    [12_000, 600, 12],
    [594_000, 600, 594],
    [595_000, 600, 0], // within the last 5 s: not applied
    [12_000, Number.NaN, 0], // no duration known
  ])("a stored %i ms with a duration of %s s starts at %s s", (positionMs, duration, at) => {
    stored(positionMs);
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    setDuration(duration);
    fire("loadedmetadata");
    expect(video().currentTime).toBe(at);
  });

  it("does not look for a resume point without resume info", () => {
    stored(120_000);
    mountPlayer({ url: FILM, title: "Film" });
    setDuration(600);
    fire("loadedmetadata");
    expect(video().currentTime).toBe(0);
  });
});

describe("continue-watching saves", () => {
  it.each([
    // label, position, duration, entry afterwards (positionMs, or null when removed)
    ["at 2 minutes saves the place", 120, 600, 120_000],
    ["at 9 s removes the entry", 9, 600, null],
    ["past 95 % removes the entry", 571, 600, null],
    ["without a duration changes nothing", 300, Number.POSITIVE_INFINITY, 45_000],
  ])("every 10 s: %s", (_label, position, duration, after) => {
    stored(45_000);
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    setDuration(duration);
    fire("loadedmetadata"); // resumes at 45 s
    setPosition(position);
    advance(9_999); // the place is saved every 10 s
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(45_000);
    advance(1);
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs ?? null).toBe(after);
  });

  it("saves the whole entry, with the line it was played on, and once more on closing", () => {
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    setDuration(600);
    setPosition(61.5);
    advance(10_000);
    const { savedAt, ...entry } = getContinue()[0];
    expect(entry).toEqual({ ...RESUME, url: FILM, positionMs: 61_500, durationMs: 600_000 });
    expect(savedAt).toBe(Date.now());
    setPosition(200);
    unmountPlayer();
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(200_000);
  });

  it("saves nothing for an item without resume info", () => {
    mountPlayer({ url: FILM, title: "Film" });
    setDuration(600);
    setPosition(120);
    advance(10_000);
    unmountPlayer();
    expect(getContinue()).toEqual([]);
  });
});

describe("a second line with the same stream ids", () => {
  const OTHER_LINE = `${PANEL}/|v`;

  it.each([
    ["closing it early", () => unmountPlayer()],
    ["playing it to its end", () => fire("ended")],
  ])("film 7 starts at 0 and %s leaves the other line's place", (_label, leave) => {
    stored(120_000, { linie: OTHER_LINE });
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    setDuration(600);
    fire("loadedmetadata");
    expect(video().currentTime).toBe(0);
    setPosition(3);
    leave();
    expect(getContinue().map((e) => [e.linie, e.positionMs])).toEqual([[OTHER_LINE, 120_000]]);
  });
});

describe("end of stream", () => {
  it("removes the episode's entry and moves on to the next one", () => {
    saveContinue({ ...episode(1).resume!, url: episode(1).url, positionMs: 580_000, durationMs: 600_000 });
    const p = mountPlayer({ queue: [episode(1), episode(2)] });
    setDuration(600);
    setPosition(600);
    fire("ended");
    expect(findContinue("episode", 1, episode(1).resume!.linie)).toBeUndefined();
    expect(video().src).toBe(episode(2).url);
    expect(p.onIndexChange.mock.calls).toEqual([[0], [1]]);
    expect(view.error()).toBeNull();
  });

  it("stays on the last item's finished stream", () => {
    const p = mountPlayer({ queue: [episode(1), episode(2)], queueIndex: 1 });
    fire("ended");
    expect(video().src).toBe(episode(2).url);
    expect(p.onIndexChange.mock.calls).toEqual([[1]]);
    expect([view.error(), p.onClose.mock.calls.length]).toEqual([null, 0]);
  });

  it("shows a live channel that ends as stalled, with Retry, instead of zapping on", () => {
    const p = mountPlayer({ queue: [channel(1), channel(2)], live: true });
    fire("ended");
    expect(p.onIndexChange.mock.calls).toEqual([[0]]);
    expect(video().src).toBe(channel(1).url);
    expect(view.error()?.textContent).toContain("No picture from this channel");
    expect(view.buttons()).toEqual(["Retry", "Back"]);
    advance(30); // the error view's first focus
    press("enter");
    expect(view.error()).toBeNull();
    expect(view.spinner()?.textContent).toBe("Loading…");
    expect(video().src).toBe(channel(1).url);
  });
});

describe("errors", () => {
  it("shows the generic hint for the engines' playback error, and Retry restarts the same address", () => {
    mountPlayer({ url: FILM, title: "Film" });
    fire("error");
    expect(view.error()?.textContent).toContain("Playback error");
    expect(view.error()?.textContent).toContain("The channel could not be played. Try again, or pick another channel.");
    expect(view.spinner()).toBeNull();
    expect(view.buttons()).toEqual(["Retry", "Back"]);
    const play = vi.mocked(video().play);
    play.mockClear();
    act(() => (view.error()!.querySelector("button") as HTMLButtonElement).click());
    expect([view.error(), video().src, play.mock.calls.length]).toEqual([null, FILM, 1]);
  });

  it("shows an engine's own message as the hint", () => {
    mountPlayer({ url: "http://192.168.1.10/movie/u/p/7.mp4", title: "Film" });
    expect(view.error()?.textContent).toContain("Flux blocat");
  });

  it("shows an empty address as an error at once, with only Back, which closes", () => {
    const p = mountPlayer({ url: "", title: "Nothing" });
    expect(view.error()?.textContent).toContain("Playback error");
    expect(view.spinner()).toBeNull();
    expect(view.buttons()).toEqual(["Back"]);
    advance(30); // the error view's first focus
    press("enter");
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });
});

describe("the spinner", () => {
  it("shows for the first item until pictures come, and not for later items", () => {
    mountPlayer({ queue: [channel(1), channel(2)], live: true });
    expect(view.spinner()?.textContent).toBe("Loading…");
    fire("playing");
    expect(view.spinner()).toBeNull();
    press("down");
    expect(view.spinner()).toBeNull();
  });

  it("does not show for a channel the surface already plays, and the preview's stream carries on", () => {
    const preview = document.createElement("div");
    document.body.appendChild(preview);
    claimSurface("preview", preview, { muted: true });
    const handle = playStream(channel(1).url);
    const play = vi.mocked(surfaceVideo().play);
    play.mockClear();
    mountPlayer({ queue: [channel(1)], live: true });
    advance(0);
    expect(view.spinner()).toBeNull();
    expect(playStream(channel(1).url)).toBe(handle);
    expect(play).not.toHaveBeenCalled();
    expect(currentOwner()).not.toBe("preview");
    expect(surfaceVideo().muted).toBe(false);
    preview.remove();
  });
});

describe("tracks and the display", () => {
  const twoAudio = () => [
    { label: "", language: "ron", enabled: true },
    { label: "", language: "eng", enabled: false },
  ];

  it("applies the preferred audio language the first time tracks are found", () => {
    setPrefs({ audioLang: "eng" });
    const audio = twoAudio();
    setElementTracks(audio, []);
    mountPlayer({ url: FILM, title: "Film" });
    fire("loadedmetadata");
    expect(audio.map((t) => t.enabled)).toEqual([false, true]);
    // Later reads leave the viewer's own choice alone.
    audio[0].enabled = true;
    audio[1].enabled = false;
    advance(TRACK_READ_MS);
    expect(audio.map((t) => t.enabled)).toEqual([true, false]);
  });

  it("finds tracks that arrive late with the second read, and shows their hints", () => {
    mountPlayer({ url: FILM, title: "Film" });
    fire("loadedmetadata");
    expect(view.osd()?.textContent).toBe("Film");
    setElementTracks(twoAudio(), [{ kind: "subtitles", label: "", language: "fr", mode: "disabled" }]);
    advance(TRACK_READ_MS);
    expect(view.osd()?.querySelector("[data-osd-hints]")?.textContent).toBe("● Audio track● Subtitles");
  });

  it("names the tracks in the dialog by the language they have when it opens, learnt after both timed reads", () => {
    const audio = [
      { label: "", language: "", enabled: true },
      { label: "", language: "eng", enabled: false },
    ];
    setElementTracks(audio, []);
    mountPlayer({ url: FILM, title: "Film" });
    fire("loadedmetadata");
    advance(TRACK_READ_MS);
    audio[0].language = "ron";
    press("green");
    expect([...(view.dialog()?.querySelectorAll("[role=option]") ?? [])].map((o) => o.getAttribute("aria-label"))).toEqual(["Română", "English"]);
  });

  it("copies position and statistics every 500 ms while the display shows, and draws the progress", () => {
    mountPlayer({ url: FILM, title: "Film" });
    setDuration(3725);
    setPosition(75);
    advance(500);
    const bar = view.osd()?.querySelector("[role=progressbar]");
    expect([bar?.getAttribute("aria-valuenow"), bar?.getAttribute("aria-valuemax"), bar?.getAttribute("aria-valuetext")]).toEqual([
      "75",
      "3725",
      "1:15 / 1:02:05",
    ]);
    expect(view.osd()?.textContent).toContain("1:151:02:05");
  });

  it("sets the subtitle size from the preference", () => {
    setPrefs({ subScale: "large" });
    mountPlayer({ url: FILM, title: "Film" });
    expect(document.querySelector("[data-player] style")?.textContent).toBe("video::cue { font-size: 5.2vh; }");
  });

  it("shows the display again and closes the dialog when the item changes", () => {
    setElementTracks([], [{ kind: "subtitles", label: "", language: "fr", mode: "disabled" }]);
    mountPlayer({ queue: [episode(1), episode(2)] });
    fire("loadedmetadata");
    press("yellow");
    expect(view.dialog()).not.toBeNull();
    // The keys are the dialog's while it is open: the episode's end moves on.
    fire("ended");
    expect([view.dialog(), view.osd() !== null, video().src]).toEqual([null, true, episode(2).url]);
  });
});

describe("the screen saver and the surface", () => {
  it("keeps the screen saver away while open and releases the surface on closing", () => {
    const setScreenSaver = vi.fn();
    const states = { SCREEN_SAVER_ON: "on", SCREEN_SAVER_OFF: "off" };
    (window as unknown as { webapis?: unknown }).webapis = { appcommon: { setScreenSaver, AppCommonScreenSaverState: states } };
    try {
      mountPlayer({ url: FILM, title: "Film" });
      expect(setScreenSaver.mock.calls).toEqual([["off"]]);
      expect(media.paused).toBe(false);
      unmountPlayer();
      advance(0);
      expect(setScreenSaver.mock.calls).toEqual([["off"], ["on"]]);
      expect([currentOwner(), video().getAttribute("src")]).toEqual([null, null]);
    } finally {
      delete (window as unknown as { webapis?: unknown }).webapis;
    }
  });
});
