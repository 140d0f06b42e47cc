import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { findContinue, saveContinue } from "../core/stores/continueWatching";
import { setPrefs } from "../core/stores/playbackPrefs";
import type { QueueItem, ResumeInfo } from "./playerTypes";
import { currentOwner, currentStreamUrl } from "./surface";
import { FakeAvPlay, installFakeAvPlay, streamEntry } from "./testing/fakeAvplay";
import { advance, mountPlayer, press, setUpPlayerTest, tearDownPlayerTest, unmountPlayer, video, view } from "./testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

const PANEL = "http://panel.example.com:8080";
const FILM = `${PANEL}/movie/u/p/7.mkv`;
const RESUME: ResumeInfo = { kind: "movie", id: 7, name: "Film", poster: "", ext: "mkv", linie: `${PANEL}/|u` };
const PREPARE_MS = 50;

let fake: FakeAvPlay;
let uninstall: () => void;

beforeEach(() => {
  setUpPlayerTest();
  setPrefs({ audioLang: "auto", subLang: "off" });
  (window as unknown as { tizen?: unknown }).tizen = {};
  fake = new FakeAvPlay();
  fake.durationMs = 600_000;
  fake.prepare = { delayMs: PREPARE_MS, error: null };
  fake.current = [streamEntry(0, "VIDEO", { Width: 1920, Height: 1080 }), streamEntry(1, "AUDIO", { language: "ron" })];
  fake.tracks = [
    streamEntry(0, "VIDEO", {}),
    streamEntry(1, "AUDIO", { language: "ron", fourCC: "aac", channels: 2 }),
    streamEntry(2, "AUDIO", { language: "eng", fourCC: "ac3", channels: 6 }),
    streamEntry(3, "TEXT", { language: "ron" }),
  ];
  uninstall = installFakeAvPlay(fake);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  tearDownPlayerTest();
  uninstall();
  delete (window as unknown as { tizen?: unknown }).tizen;
});

/** AVPlay's seeks land a while after the call, as on a TV. */
function slowSeeks(ms: number): void {
  const seekTo = fake.seekTo.bind(fake);
  fake.seekTo = (target, onSuccess, onError) => {
    const before = fake.currentTimeMs;
    seekTo(target, onSuccess, onError);
    const landed = fake.currentTimeMs;
    fake.currentTimeMs = before;
    setTimeout(() => {
      fake.currentTimeMs = landed;
    }, ms);
  };
}

function stored(positionMs: number): void {
  saveContinue({ ...RESUME, url: FILM, positionMs, durationMs: 600_000 });
}

describe("films on Samsung's player", () => {
  it("opens AVPlay beneath the page, leaves the surface alone and waits with the spinner", () => {
    mountPlayer({ url: FILM, title: "Film" });
    expect(fake.url).toBe(FILM);
    expect([currentOwner(), currentStreamUrl()]).toEqual([null, ""]);
    expect(view.spinner()).not.toBeNull();
    advance(PREPARE_MS);
    expect(view.spinner()).toBeNull();
    expect(fake.state).toBe("PLAYING");
    // Subtitles "off" are applied when the stream is ready.
    expect(fake.silentSubtitle).toBe(true);
  });

  it("resumes once the stream is ready", () => {
    stored(120_000);
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    expect(fake.count("seekTo")).toBe(0);
    advance(PREPARE_MS);
    expect(fake.calls).toContain("seekTo(120000)");
  });

  it("neither saves nor removes the entry while the resume seek is on its way", () => {
    stored(120_000);
    fake.prepare = { delayMs: 9_000, error: null };
    slowSeeks(3_000);
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    advance(10_000); // ready at 9 s; at the first save, 10 s, the film still reads 0 s of 600
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(120_000);
    unmountPlayer();
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(120_000);
  });

  it("saves from the resumed position once the seek has landed", () => {
    stored(120_000);
    fake.prepare = { delayMs: 9_000, error: null };
    slowSeeks(3_000);
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    advance(12_000); // landed at 12 s
    fake.currentTimeMs = 125_000;
    advance(10_000); // the next save
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(125_000);
  });

  it("saves a film with no stored place once the stream is ready", () => {
    fake.prepare = { delayMs: 1_000, error: null };
    mountPlayer({ url: FILM, title: "Film", resume: RESUME });
    advance(1_000);
    fake.currentTimeMs = 30_000;
    advance(10_000); // the first save
    expect(findContinue("movie", 7, RESUME.linie)?.positionMs).toBe(30_000);
  });

  it("lists AVPlay's tracks in the dialog and selects the chosen one there", () => {
    mountPlayer({ url: FILM, title: "Film" });
    advance(PREPARE_MS);
    press("green");
    advance(40); // the track dialog's first focus
    const rows = [...view.dialog()!.querySelectorAll("[role=option]")];
    expect(rows.map((r) => [r.textContent, r.getAttribute("aria-selected")])).toEqual([
      ["Română · AAC stereo✓", "true"],
      ["English · AC-3 5.1", "false"],
    ]);
    press("down");
    press("enter");
    expect(fake.calls).toContain("setSelectTrack(AUDIO,2)");
    expect(view.dialog()).toBeNull();
  });

  it("offers no Retry on an AVPlay error", () => {
    mountPlayer({ url: FILM, title: "Film" });
    advance(PREPARE_MS);
    act(() => fake.emit("onerror", "PLAYER_ERROR_CONNECTION_FAILED"));
    expect(view.buttons()).toEqual(["Back"]);
  });

  it("moves to the next episode when AVPlay reports the end", () => {
    const queue: QueueItem[] = [
      { url: `${PANEL}/series/u/p/1.mkv`, title: "Episode 1" },
      { url: `${PANEL}/series/u/p/2.mkv`, title: "Episode 2" },
    ];
    const p = mountPlayer({ queue });
    advance(PREPARE_MS);
    act(() => fake.emit("onstreamcompleted"));
    expect(p.onIndexChange.mock.calls).toEqual([[0], [1]]);
    expect(fake.url).toBe(queue[1].url);
  });

  it("destroys the AVPlay player on closing", () => {
    mountPlayer({ url: FILM, title: "Film" });
    advance(PREPARE_MS);
    unmountPlayer();
    expect([fake.count("stop"), fake.count("close"), fake.state]).toEqual([1, 1, "NONE"]);
  });

  it("falls back to the surface, claimed over the player, when AVPlay cannot open", () => {
    fake.failOn("open");
    mountPlayer({ url: FILM, title: "Film" });
    expect(currentStreamUrl()).toBe(FILM);
    expect(currentOwner()).not.toBeNull();
    expect(video().src).toBe(FILM);
  });

  it("never uses AVPlay for a live channel", () => {
    mountPlayer({ url: `${PANEL}/live/u/p/1.m3u8`, title: "Channel 1", live: true });
    expect(fake.calls).toEqual([]);
    expect(currentStreamUrl()).toBe(`${PANEL}/live/u/p/1.m3u8`);
  });
});
