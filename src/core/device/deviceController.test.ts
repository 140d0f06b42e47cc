import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getExemptHost } from "../guard";
import { clearContinue, findContinue, getContinue, removeContinue, saveContinue, type ContinueItem } from "../stores/continueWatching";
import { createDeviceController, retryDelayMs, type DeviceController, type PortalCalls } from "./deviceController";
import { exemptLineHost } from "./exemptLineHost";
import type { Line } from "./lines";
import { isLocked } from "./unlockedPlaylists";
import type { PortalPlaylist, PortalStatus } from "./portalClient";
import { SAVED_LINE_KEY } from "./rememberedLine";

// The script the desktop host injects into the page as `appNative`.
const PAGE_BRIDGE_PATH = join(dirname(fileURLToPath(import.meta.url)), "../../../host/src/app/page_bridge.js");

type Answer = PortalStatus | Error | (() => Promise<PortalStatus>);

/** A portal in memory whose answers a test sets; every call is logged with the fake clock's time. */
function scriptedPortal() {
  const t0 = Date.now();
  const calls: { kind: "register" | "status"; at: number }[] = [];
  const answers: { register: Answer; status: Answer } = { register: status([]), status: status([]) };
  const reply = (answer: Answer) =>
    typeof answer === "function" ? answer() : answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  const calls_: PortalCalls = {
    registerDevice: () => (calls.push({ kind: "register", at: Date.now() - t0 }), reply(answers.register)),
    fetchStatus: () => (calls.push({ kind: "status", at: Date.now() - t0 }), reply(answers.status)),
  };
  const times = (kind: "register" | "status") => calls.filter((c) => c.kind === kind).map((c) => c.at);
  return { answers, calls: calls_, times };
}

function status(playlists: PortalPlaylist[]): PortalStatus {
  return { mac: "02:7e:da:00:00:01", device_key: "012345", name: "TV", playlists };
}

// Longer than any back-off step: a retry that was scheduled has run by then.
const RETRY_WINDOW_MS = 120_000;

const M3U_ONE: PortalPlaylist = { id: 1, name: "One", url: "http://lists.one.test/a.m3u", type: "m3u", protected: false };
const XC_TWO: PortalPlaylist = { id: 2, name: "Two", url: "http://panel.two.test:8080/get.php?username=u&password=p", type: "xc", protected: false };

let portal: ReturnType<typeof scriptedPortal>;
let device: DeviceController;
let pushed: (string | null | undefined)[];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  exemptLineHost(null); // the exempt host is page-wide; start each test without one
  pushed = [];
  (window as unknown as { appNative?: unknown }).appNative = {
    setAllowedHost: (host: string | null | undefined) => (pushed.push(host), Promise.resolve(null)),
  };
  portal = scriptedPortal();
  device = createDeviceController(portal.calls);
});

afterEach(() => {
  device.stop();
  vi.useRealTimers();
  const page = window as unknown as { appNative?: unknown; mpvNative?: unknown; __VELORA_HOST__?: unknown };
  delete page.appNative;
  delete page.mpvNative;
  delete page.__VELORA_HOST__;
});

async function startDevice(): Promise<void> {
  device.start();
  await vi.advanceTimersByTimeAsync(0);
}

const state = () => device.getSnapshot();

describe("phases", () => {
  it("is loading until the registration answers", async () => {
    let answer!: (s: PortalStatus) => void;
    portal.answers.register = () => new Promise((ok) => (answer = ok));
    await startDevice();
    expect(state()).toMatchObject({ phase: "loading", status: null, line: null, lines: [], error: "" });
    answer(status([M3U_ONE]));
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toMatchObject({ phase: "ready", line: { kind: "m3u", url: M3U_ONE.url } });
  });

  it.each<[string, PortalPlaylist[], string]>([
    ["no playlist", [], "need_playlist"],
    ["one playlist", [M3U_ONE], "ready"],
  ])("applies a status with %s", async (_label, playlists, phase) => {
    portal.answers.register = status(playlists);
    await startDevice();
    expect(state().phase).toBe(phase);
    expect(state().lines).toHaveLength(playlists.length);
    expect(state().line === null).toBe(playlists.length === 0);
  });

  it.each<[string, unknown, string]>([
    ["the error's message", new Error("HTTP 503"), "HTTP 503"],
    ["a fallback for an empty message", new Error(""), "cannot reach server"],
    ["a fallback for a value without message", "boom", "cannot reach server"],
  ])("shows %s when the registration fails", async (_label, thrown, message) => {
    portal.answers.register = () => Promise.reject(thrown);
    await startDevice();
    expect(state()).toMatchObject({ phase: "error", error: message });
  });

  it("empties the error when a registration starts, not when one succeeds", async () => {
    let answer!: (s: PortalStatus) => void;
    portal.answers.register = new Error("HTTP 500");
    await startDevice();
    portal.answers.register = () => new Promise((ok) => (answer = ok));
    device.reload();
    expect(state()).toMatchObject({ phase: "loading", error: "" });
    answer(status([]));
    await vi.advanceTimersByTimeAsync(0);
    expect(state().phase).toBe("need_playlist");
  });

  it("ignores everything that settles after it stopped, and leaves no timer behind", async () => {
    let answer!: (s: PortalStatus) => void;
    portal.answers.register = () => new Promise((ok) => (answer = ok));
    await startDevice();
    device.stop();
    answer(status([M3U_ONE]));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(state().phase).toBe("loading");
    expect(vi.getTimerCount()).toBe(0);
    expect(portal.times("status")).toEqual([]);
  });
});

describe("registration back-off", () => {
  it.each([
    [0, 5_000],
    [1, 10_000],
    [2, 20_000],
    [3, 40_000], // just below the cap
    [4, 60_000], // 80 s, capped
    [9, 60_000],
  ])("waits after %i earlier failures %i ms", (failures, ms) => {
    expect(retryDelayMs(failures)).toBe(ms);
  });

  it("retries after 5, 10 and 20 s without polling, then settles", async () => {
    portal.answers.register = new Error("HTTP 502");
    await startDevice();
    await vi.advanceTimersByTimeAsync(34_999);
    expect(portal.times("register")).toEqual([0, 5_000, 15_000]);
    portal.answers.register = status([M3U_ONE]);
    await vi.advanceTimersByTimeAsync(1);
    expect(portal.times("register")).toEqual([0, 5_000, 15_000, 35_000]);
    expect(state().phase).toBe("ready");
    // no poll while in error
    expect(portal.times("status")).toEqual([]);
    // a success resets the count: the next failure waits 5 s again
    portal.answers.register = new Error("HTTP 502");
    device.reload();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(portal.times("register").slice(4)).toEqual([35_000, 40_000]);
  });

  it("does not fall back to loading when a late registration succeeds in the error phase", async () => {
    let answer!: (s: PortalStatus) => void;
    portal.answers.register = () => new Promise((ok) => (answer = ok));
    portal.answers.status = new Error("HTTP 500");
    await startDevice();
    await vi.advanceTimersByTimeAsync(5_000); // the first poll fails while loading
    expect(state()).toMatchObject({ phase: "error", error: "HTTP 500" });
    answer(status([M3U_ONE]));
    await vi.advanceTimersByTimeAsync(0);
    expect(state().phase).toBe("ready");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(portal.times("register")).toEqual([0]);
    expect(state().phase).toBe("ready");
  });
});

describe("superseded registrations", () => {
  /** Each registration waits until the test settles it; settlers in call order. */
  function heldRegistrations() {
    const held: { ok: (s: PortalStatus) => void; fail: (e: Error) => void }[] = [];
    portal.answers.register = () => new Promise((ok, fail) => held.push({ ok, fail }));
    return held;
  }

  it.each<[string, (first: { ok: (s: PortalStatus) => void; fail: (e: Error) => void }) => void]>([
    ["fails", (first) => first.fail(new Error("HTTP 504"))],
    ["succeeds with an older status", (first) => first.ok(status([]))],
  ])("drops the first registration's answer when it %s after Retry's registration succeeded", async (_label, settleFirst) => {
    const held = heldRegistrations();
    portal.answers.status = new Error("HTTP 500");
    await startDevice();
    await vi.advanceTimersByTimeAsync(5_000); // a poll fails while the first registration waits
    expect(state()).toMatchObject({ phase: "error", error: "HTTP 500" });

    device.reload(); // Retry on the error screen
    held[1].ok(status([M3U_ONE]));
    await vi.advanceTimersByTimeAsync(0);
    expect(state().phase).toBe("ready");
    const ready = state();

    settleFirst(held[0]);
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toBe(ready);
    // no retry was scheduled for the dropped failure
    await vi.advanceTimersByTimeAsync(RETRY_WINDOW_MS);
    expect(portal.times("register")).toEqual([0, 5_000]);
  });

  it("applies the newer registration's failure even when the older one succeeds later", async () => {
    const held = heldRegistrations();
    await startDevice();
    device.reload();
    held[1].fail(new Error("HTTP 502"));
    await vi.advanceTimersByTimeAsync(0);
    held[0].ok(status([M3U_ONE]));
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toMatchObject({ phase: "error", error: "HTTP 502", line: null });
    // the newer failure's retry still comes, after the first back-off step
    await vi.advanceTimersByTimeAsync(retryDelayMs(0));
    expect(portal.times("register")).toEqual([0, 0, retryDelayMs(0)]);
  });
});

describe("reload outcome", () => {
  it.each<[string, string, Answer]>([
    ["a status with lines", "done", status([M3U_ONE])],
    ["a status without lines", "done", status([])],
    ["a failure", "failed", new Error("HTTP 503")],
  ])("tells the caller when the registration brings %s: %s", async (_label, outcome, answer) => {
    await startDevice();
    portal.answers.register = answer;
    await expect(device.reload()).resolves.toBe(outcome);
  });

  it("tells a reload that a newer registration or a stop overtook it that it was dropped", async () => {
    const held: ((s: PortalStatus) => void)[] = [];
    portal.answers.register = () => new Promise((ok) => held.push(ok));
    await startDevice();
    const first = device.reload();
    const second = device.reload();
    held[2](status([M3U_ONE]));
    held[1](status([M3U_ONE]));
    await expect(second).resolves.toBe("done");
    await expect(first).resolves.toBe("dropped");

    const third = device.reload();
    device.stop();
    held[3](status([M3U_ONE]));
    await expect(third).resolves.toBe("dropped");
  });
});

describe("status polls", () => {
  it("polls every 5 s while waiting for a playlist and every 60 s once ready", async () => {
    await startDevice();
    expect(state().phase).toBe("need_playlist");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(portal.times("status")).toEqual([5_000, 10_000]);
    portal.answers.status = status([M3U_ONE]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(state().phase).toBe("ready");
    await vi.advanceTimersByTimeAsync(119_999);
    expect(portal.times("status")).toEqual([5_000, 10_000, 15_000, 75_000]);
    await vi.advanceTimersByTimeAsync(1);
    expect(portal.times("status").at(-1)).toBe(135_000);
  });

  it("polls every 5 s while the registration is still pending", async () => {
    portal.answers.register = () => new Promise(() => undefined);
    portal.answers.status = status([]);
    await startDevice();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(portal.times("status")).toEqual([5_000]);
    expect(state().phase).toBe("need_playlist");
  });

  it.each<[string, unknown, string]>([
    ["its message", new Error("HTTP 404"), "HTTP 404"],
    ["a fallback", {}, "network error"],
  ])("turns a failed poll while loading into an error with %s", async (_label, thrown, message) => {
    portal.answers.register = () => new Promise(() => undefined);
    portal.answers.status = () => Promise.reject(thrown);
    await startDevice();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(state()).toMatchObject({ phase: "error", error: message });
  });

  it("keeps everything as it was when a poll fails once ready", async () => {
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    await startDevice();
    const before = state();
    portal.answers.status = new Error("HTTP 503");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(portal.times("status")).toEqual([60_000]);
    expect(state()).toBe(before);
  });

  it("keeps the same line object for an unchanged poll and replaces it when the playlist changes", async () => {
    portal.answers.register = status([M3U_ONE]);
    portal.answers.status = status([M3U_ONE]);
    await startDevice();
    const first = state().line;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(state().line).toBe(first);
    portal.answers.status = status([{ ...M3U_ONE, protected: true }]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(state().line).not.toBe(first);
    expect(isLocked(state().line?.playlist)).toBe(true);
  });

  it("switches to the candidate when the current playlist is dropped, and waits for a playlist when all are", async () => {
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    await startDevice();
    expect(state().line?.playlist.id).toBe(1);
    portal.answers.status = status([XC_TWO]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(state().line?.playlist.id).toBe(2);
    portal.answers.status = status([]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(state()).toMatchObject({ phase: "need_playlist", line: null, lines: [] });
  });
});

/**
 * Installs the host's real page bridge over a recording host page API, as the
 * desktop host injects it, and returns the commands it forwards.
 */
function realBridge(): unknown[][] {
  const invoked: unknown[][] = [];
  const page = window as unknown as { __VELORA_HOST__?: unknown; appNative?: unknown };
  page.__VELORA_HOST__ = { invoke: (...args: unknown[]) => (invoked.push(args), Promise.resolve(null)) };
  new Function(readFileSync(PAGE_BRIDGE_PATH, "utf8").split("__MPV_DISPONIBIL__").join("false"))();
  return invoked;
}

describe("line choice", () => {
  it("starts on the remembered line and falls back when it is gone", async () => {
    localStorage.setItem(SAVED_LINE_KEY, "2");
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    await startDevice();
    expect(state().line?.playlist.id).toBe(2);

    localStorage.setItem(SAVED_LINE_KEY, "77");
    const other = createDeviceController(portal.calls);
    other.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(other.getSnapshot().line?.playlist.id).toBe(1);
    other.stop();
  });

  it("remembers the chosen line without touching the phase", async () => {
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    await startDevice();
    device.setLine(state().lines[1]);
    expect(state()).toMatchObject({ phase: "ready", line: { kind: "xc", playlist: { id: 2 } } });
    expect(localStorage.getItem(SAVED_LINE_KEY)).toBe("2");
  });

  it.each([
    // playlist in use, playlist switched to, host exempt at once
    [1, 2, "panel.two.test"], // from the M3U list to the Xtream panel
    [2, 1, "lists.one.test"], // and back
  ])("switching from playlist %i to playlist %i exempts %s at once, before any poll", async (from, to, host) => {
    localStorage.setItem(SAVED_LINE_KEY, String(from));
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    const invoked = realBridge();
    await startDevice();
    invoked.length = 0;

    expect(state().line?.playlist.id).toBe(from);
    device.setLine(state().lines.find((l) => l.playlist.id === to) as Line);

    expect(getExemptHost()).toBe(host);
    expect(invoked).toEqual([["set_allowed_host", { host }]]);
    expect(portal.times("status")).toEqual([]);
  });

  it("exempts the host of the line in use, once per change", async () => {
    // The Xtream playlist is listed last, but the line in use is the M3U one.
    portal.answers.register = status([M3U_ONE, XC_TWO]);
    portal.answers.status = status([M3U_ONE, XC_TWO]);
    await startDevice();
    expect(getExemptHost()).toBe("lists.one.test");
    expect(pushed).toEqual(["lists.one.test"]);

    await vi.advanceTimersByTimeAsync(60_000); // unchanged poll
    expect(pushed).toEqual(["lists.one.test"]);

    device.setLine(state().lines[1]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(getExemptHost()).toBe("panel.two.test");
    expect(pushed).toEqual(["lists.one.test", "panel.two.test"]);

    // the chosen playlist moves to another panel
    portal.answers.status = status([M3U_ONE, { ...XC_TWO, url: "http://panel.three.test/get.php?username=u&password=p" }]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pushed).toEqual(["lists.one.test", "panel.two.test", "panel.three.test"]);

    // no line left: nothing is exempt any more
    portal.answers.status = status([]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(getExemptHost()).toBe("");
    expect(pushed).toEqual(["lists.one.test", "panel.two.test", "panel.three.test", null]);
  });
});

// Two users of one panel list the same films under the same stream ids. An
// entry saved by an older build carries no line, only its stream address.
describe("continue entries saved without a line", () => {
  const playlistOf = (id: number, user: string): PortalPlaylist => ({
    id,
    name: user,
    url: `http://panel.test/get.php?username=${user}&password=pw-${user}`,
    type: "xc",
    protected: false,
  });
  const ANA = playlistOf(5, "ana");
  const BOB = playlistOf(6, "bob");
  const lineOf = (user: string) => `http://panel.test/|${user}`;
  const film = (user: string, positionMs: number, linie?: string): Omit<ContinueItem, "savedAt"> => ({
    kind: "movie",
    id: 7,
    name: "Film",
    poster: "",
    url: `http://panel.test/movie/${user}/pw-${user}/7.mkv`,
    ext: "mkv",
    positionMs,
    durationMs: 600_000,
    ...(linie === undefined ? {} : { linie }),
  });
  const places = () => getContinue().map((e) => [e.linie ?? "", e.positionMs]);

  beforeEach(() => {
    clearContinue("movie");
    clearContinue("episode");
  });

  it.each<[string, () => unknown, unknown]>([
    ["Bob's film 7 does not resume at Ana's place", () => findContinue("movie", 7, lineOf("bob"))?.positionMs ?? null, null],
    ["Ana's film 7 still does", () => findContinue("movie", 7, lineOf("ana"))?.positionMs, 120_000],
    [
      "Bob's first save keeps Ana's entry",
      () => (saveContinue(film("bob", 30_000, lineOf("bob"))), places()),
      [
        [lineOf("bob"), 30_000],
        [lineOf("ana"), 120_000],
      ],
    ],
    ["closing Bob's film early keeps Ana's entry", () => (removeContinue("movie", 7, lineOf("bob")), places()), [[lineOf("ana"), 120_000]]],
  ])("once the lines are known, %s", async (_label, act, expected) => {
    saveContinue(film("ana", 120_000));
    portal.answers.register = status([BOB, ANA]);
    await startDevice();
    expect(state().line?.playlist.id).toBe(BOB.id);
    expect(act()).toEqual(expected);
  });

  it("counts an entry as the line in use's while no listed line built it, and files it once one is listed", async () => {
    saveContinue(film("ana", 120_000));
    portal.answers.register = status([BOB]);
    portal.answers.status = status([BOB, ANA]);
    await startDevice();
    expect(findContinue("movie", 7, lineOf("bob"))?.positionMs).toBe(120_000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(findContinue("movie", 7, lineOf("bob"))).toBeUndefined();
    expect(places()).toEqual([[lineOf("ana"), 120_000]]);
  });
});
