// The screen on the test DOM with the real player (engines replaced by the
// fake libraries); the catalogue answers what each test gives it.
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Line } from "../../core/device/lines";
import { setParentalEnabled } from "../../core/parental";
import { setPrefs } from "../../core/stores/playbackPrefs";
import { isPlayerOpen } from "../../player/playerOpenState";
import { currentStreamUrl } from "../../player/surface";
import { advance, mountElement, press, setUpPlayerTest, tearDownPlayerTest } from "../../player/testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

const panel = vi.hoisted(() => ({
  categories: (): Promise<unknown> => Promise.resolve([]),
  streams: (): Promise<unknown> => Promise.resolve([]),
  epg: vi.fn<(session: unknown, sid: number | string) => Promise<unknown>>(),
  version: null as null | { setState(f: (n: number) => number): void },
}));
vi.mock("../../core/catalogue", async () => {
  const { isFresh } = await vi.importActual<typeof import("../../core/catalogue/catalogueCache")>("../../core/catalogue/catalogueCache");
  const { useSyncExternalStore } = await import("react");
  const { createStore } = await import("../../core/stores/store");
  const version = createStore(0);
  panel.version = version;
  return {
    Catalogue: {
      liveCategories: () => panel.categories(),
      liveStreams: () => panel.streams(),
      epg: (session: unknown, sid: number | string) => panel.epg(session, sid),
    },
    CatalogueList: { liveCategories: "liveCats", liveStreams: "liveStreams" },
    isFresh,
    useCatalogueVersion: () => useSyncExternalStore(version.subscribe, version.getState),
  };
});

const { CatchUpScreen, CATCHUP_FOCUS_MS } = await import("./CatchUpScreen");
const { PanelError, normaliseCategories, normaliseLiveStreams } = await import("../../core/xtream");

const NOW = Math.floor(new Date(2026, 5, 12, 21, 10).getTime() / 1000);
const HOUR = 3600;
const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
const pad = (n: number) => String(n).padStart(2, "0");
const startText = (sec: number) => {
  const d = new Date(sec * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:00`;
};

function archiveLine(session = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" }): Line {
  return { kind: "xc", session, playlist: { id: 1, name: "X", url: "", type: "xc", protected: false } };
}

function setChannels(ids: number[]): void {
  const cats = normaliseCategories([{ category_id: "1", category_name: "Știri" }]);
  const streams = normaliseLiveStreams(ids.map((id) => ({ stream_id: id, name: `Canal ${id}`, category_id: "1", tv_archive: 1 })));
  panel.categories = () => Promise.resolve(cats);
  panel.streams = () => Promise.resolve(streams);
}

/** Two past hours, the second without a stop, then the hour on air. */
function guide() {
  const first = Math.floor(NOW / HOUR) * HOUR - 2 * HOUR;
  const l = (title: string, start: number, stop: number | undefined) => ({ title: b64(title), start: startText(start), start_timestamp: String(start), stop_timestamp: stop, has_archive: 1 });
  return { epg_listings: [l("Jurnal", first, first + HOUR), l("Fără sfârșit", first + HOUR, undefined), l("Acum", first + 2 * HOUR, first + 3 * HOUR)] };
}

const onBack = vi.fn();

async function show(line: Line): Promise<void> {
  mountElement(createElement(CatchUpScreen, { line, onBack }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  advance(CATCHUP_FOCUS_MS);
}

const channelRow = (sid: number) => document.querySelector<HTMLElement>(`[data-sid="${sid}"]`);
const programmeRows = () => [...document.querySelectorAll<HTMLElement>("[data-replay]")];
const text = () => document.querySelector("[data-route=catchup]")?.textContent ?? "";
const hint = () => document.querySelector("[data-error-hint]")?.textContent ?? null;

async function rest(ms = 700): Promise<void> {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

beforeEach(() => {
  setUpPlayerTest();
  vi.setSystemTime(NOW * 1000);
  setParentalEnabled({ enabled: true });
  setPrefs({ previewRapid: false });
  panel.epg.mockReset();
  panel.epg.mockImplementation(() => Promise.resolve(guide()));
  setChannels([101, 102, 103]);
});

afterEach(() => {
  tearDownPlayerTest();
});

describe("the archive channels", () => {
  it("an M3U line shows the no-archive view at once and asks the panel nothing", async () => {
    const streams = vi.fn(() => Promise.resolve([]));
    panel.streams = streams;
    await show({ kind: "m3u", url: "http://lists.example.test/1.m3u", playlist: { id: 2, name: "M", url: "", type: "m3u", protected: false } });
    expect(document.querySelector("[data-no-archive]")).not.toBeNull();
    expect(hint()).toBeNull();
    expect(streams).not.toHaveBeenCalled();
    expect((document.activeElement as HTMLElement).textContent).toBe("Back");
  });

  it.each<[string, unknown, string]>([
    ["an expired line", new PanelError("http", "linia nu e autorizata", 401), "refused the request"],
    ["no network", new PanelError("network", "offline"), "Cannot reach your provider"],
  ])("a failed load (%s) keeps the no-archive view and says why", async (_label, err, why) => {
    panel.streams = () => Promise.reject(err);
    await show(archiveLine());
    expect(text()).toContain("No catch-up programs available.");
    expect(hint()).toContain(why);
  });

  it("a line without archive channels shows no error", async () => {
    setChannels([]);
    await show(archiveLine());
    expect(document.querySelector("[data-no-archive]")).not.toBeNull();
    expect(hint()).toBeNull();
  });
});

describe("a channel row", () => {
  it("shows the channel's cleaned name, and the TV stand-in once its logo fails to load", async () => {
    const cats = normaliseCategories([{ category_id: "1", category_name: "Știri" }]);
    const streams = normaliseLiveStreams([{ stream_id: 7, name: "★ Digi Sport ᴴᴰ ★", category_id: "1", tv_archive: 1, stream_icon: "/l/7.png" }]);
    panel.categories = () => Promise.resolve(cats);
    panel.streams = () => Promise.resolve(streams);
    await show(archiveLine());
    const row = channelRow(7);
    expect(row?.getAttribute("aria-label")).toBe("Digi Sport HD");
    const img = row?.querySelector("img");
    expect(img?.getAttribute("src")).toBe("http://panel.example.test/l/7.png");
    act(() => {
      img?.dispatchEvent(new Event("error"));
    });
    expect(channelRow(7)?.querySelector("img")).toBeNull();
    expect(channelRow(7)?.textContent).toBe("TVDigi Sport HD");
  });
});

describe("the programmes of the selected channel", () => {
  it("selects at once, but asks the panel only once the focus has rested, for the last channel only", async () => {
    await show(archiveLine());
    for (const sid of [101, 102, 103]) {
      act(() => channelRow(sid)?.focus());
      await rest(200);
    }
    expect(channelRow(103)?.getAttribute("aria-selected")).toBe("true");
    expect(panel.epg).not.toHaveBeenCalled();
    await rest(500);
    expect(panel.epg.mock.calls.map((c) => c[1])).toEqual([103]);
    expect(programmeRows().map((r) => r.getAttribute("aria-label")?.split(",")[0])).toEqual(["Acum", "Fără sfârșit", "Jurnal"]);
  });

  it("keeps the answer for the visit: coming back shows it without asking", async () => {
    await show(archiveLine());
    act(() => channelRow(101)?.focus());
    await rest();
    act(() => channelRow(102)?.focus());
    await rest();
    act(() => channelRow(101)?.focus());
    expect(programmeRows()).toHaveLength(3);
    await rest();
    expect(panel.epg.mock.calls.map((c) => c[1])).toEqual([101, 102]);
  });

  it("a failed request shows no programmes and the reason", async () => {
    panel.epg.mockImplementation(() => Promise.reject(new PanelError("http", "HTTP 500 de la panou", 500)));
    await show(archiveLine());
    act(() => channelRow(102)?.focus());
    await rest();
    expect(document.querySelector("[data-no-programmes]")).not.toBeNull();
    expect(hint()).toContain("returned an error");
  });

  it("after a reload keeps the selected channel while it is listed, wherever it moved, and drops it once it is gone", async () => {
    await show(archiveLine());
    act(() => channelRow(102)?.focus());
    await rest();
    setChannels([103, 102]);
    act(() => panel.version?.setState((n) => n + 1));
    await rest(0);
    expect(channelRow(102)?.getAttribute("aria-selected")).toBe("true");
    expect(programmeRows()).toHaveLength(3);
    setChannels([103]);
    act(() => panel.version?.setState((n) => n + 1));
    await rest(0);
    expect(text()).toContain("Pick a program to replay");
  });
});

describe("playing a programme", () => {
  it("opens the player on the timeshift address, as video on demand", async () => {
    await show(archiveLine());
    act(() => channelRow(101)?.focus());
    await rest();
    const first = Math.floor(NOW / HOUR) * HOUR - 2 * HOUR;
    act(() => programmeRows()[2].focus());
    press("enter");
    await rest(0);
    expect(isPlayerOpen()).toBe(true);
    // The date, hour and minute of the panel's start text, which in a zone offset by :30 or :45 is no whole hour.
    const [, day, hour, minute] = /^(\S+) (\d\d):(\d\d)/.exec(startText(first)) ?? [];
    expect(currentStreamUrl()).toBe(`http://panel.example.test/timeshift/ana/p/60/${day}:${hour}-${minute}/101.m3u8`);
    expect(document.querySelector("[data-player]")?.textContent).toContain("Canal 101 · Jurnal");
  });

  it("titles the player with the channel's name as its row shows it", async () => {
    const streams = normaliseLiveStreams([{ stream_id: 7, name: "★ Digi Sport ᴴᴰ ★", category_id: "1", tv_archive: 1 }]);
    panel.streams = () => Promise.resolve(streams);
    await show(archiveLine());
    expect(channelRow(7)?.textContent).toContain("Digi Sport HD");
    act(() => channelRow(7)?.focus());
    await rest();
    act(() => programmeRows()[2].click());
    await rest(0);
    expect(isPlayerOpen()).toBe(true);
    expect(document.querySelector("[data-player]")?.getAttribute("aria-label")).toBe("Now playing: Digi Sport HD · Jurnal");
  });

  it("replays a programme without a stop up to the next one's start, not for one minute", async () => {
    await show(archiveLine());
    act(() => channelRow(101)?.focus());
    await rest();
    act(() => programmeRows()[1].click());
    await rest(0);
    expect(currentStreamUrl()).toMatch(/\/timeshift\/ana\/p\/60\//);
  });

  it.each([0, 30])("gives the focus back to the programme opened, %i rows down the list", async (depth) => {
    // forty past hours, newest first on screen
    const newest = Math.floor(NOW / HOUR) * HOUR - HOUR;
    const listings = Array.from({ length: 40 }, (_, i) => newest - i * HOUR).map((start) => ({ title: b64(`Ora ${start}`), start: startText(start), start_timestamp: start, stop_timestamp: start + HOUR, has_archive: 1 }));
    panel.epg.mockImplementation(() => Promise.resolve({ epg_listings: listings }));
    await show(archiveLine());
    act(() => channelRow(102)?.focus());
    await rest();
    const list = document.querySelector<HTMLElement>('[data-list="programmes"]')!;
    act(() => {
      list.scrollTop = depth * 64;
      list.dispatchEvent(new Event("scroll"));
    });
    const opened = String(newest - depth * HOUR);
    act(() => programmeRows().find((r) => r.getAttribute("data-replay") === opened)?.focus());
    press("enter");
    await rest(0);
    expect(isPlayerOpen()).toBe(true);
    press("back");
    await rest(300);
    expect(isPlayerOpen()).toBe(false);
    expect(document.activeElement?.getAttribute("data-replay")).toBe(opened);
  });

  it("does nothing on a token line, which has no archive address", async () => {
    await show(archiveLine({ baseUrl: "http://panel.example.test/", username: "ana", password: "", token: "t1" } as never));
    act(() => channelRow(101)?.focus());
    await rest();
    act(() => programmeRows()[0].click());
    await rest(0);
    expect(isPlayerOpen()).toBe(false);
  });
});
