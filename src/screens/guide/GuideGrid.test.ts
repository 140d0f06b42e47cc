// The guide on the test DOM with the real player (engines replaced by the
// fake libraries); the catalogue's lists and guide tables are the test's.
import { Profiler, act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { giveViewHeight } from "../../app/testSupport";
import type { Line } from "../../core/device/lines";
import { setParentalEnabled } from "../../core/parental";
import { getReminders, saveReminders } from "../../core/stores/reminders";
import { getToasts } from "../../core/stores/toasts";
import { pushFocusScope } from "../../platform/focusScopes";
import { isPlayerOpen, markPlayerOpen } from "../../player/playerOpenState";
import { currentStreamUrl } from "../../player/surface";
import { advance, mountElement, press, setUpPlayerTest, tearDownPlayerTest, unmountPlayer } from "../../player/testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

const panel = vi.hoisted(() => ({
  categories: [] as unknown[],
  streams: [] as unknown[],
  pending: [] as { sid: number; ok: (v: unknown) => void; fail: (e: unknown) => void }[],
  cancelled: 0,
  /** A channel whose table lists its second programme twice, under another title. */
  twin: 0,
}));
vi.mock("../../core/catalogue", async () => {
  const { EPG_CONCURRENCY } = await vi.importActual<typeof import("../../core/catalogue/catalogueCache")>("../../core/catalogue/catalogueCache");
  return {
    Catalogue: {
      liveCategories: () => Promise.resolve(panel.categories),
      liveStreams: () => Promise.resolve(panel.streams),
      epg: (_s: unknown, sid: number | string) => new Promise((ok, fail) => panel.pending.push({ sid: Number(sid), ok, fail })),
    },
    CatalogueList: { liveCategories: "liveCats", liveStreams: "liveStreams" },
    EPG_CONCURRENCY,
    cancelQueuedEpg: () => {
      panel.cancelled += 1;
    },
    useCatalogueVersion: () => 0,
  };
});

const { TvGuideScreen } = await import("./TvGuideScreen");
const { GUIDE_FOCUS_MS } = await import("./GuideGrid");
const { normaliseCategories, normaliseLiveStreams } = await import("../../core/xtream");

// 20:47 local: the window starts at 20:30.
const NOW = Math.floor(new Date(2026, 5, 12, 20, 47).getTime() / 1000);
const W = Math.floor(new Date(2026, 5, 12, 20, 30).getTime() / 1000);
const HOUR = 3600;

const LINE: Line = { kind: "xc", session: { baseUrl: "http://panel.example.test/", username: "ana", password: "p" }, playlist: { id: 1, name: "X", url: "", type: "xc", protected: false } };
const onBack = vi.fn();

function setChannels(n: number): void {
  panel.categories = normaliseCategories([{ category_id: "1", category_name: "Știri" }]);
  panel.streams = normaliseLiveStreams(Array.from({ length: n }, (_, i) => ({ stream_id: 100 + i, name: `Canal ${100 + i}`, category_id: "1" })));
}

/** Hour-long programmes from 20:00 to 02:00 titled after the channel. */
function table(sid: number) {
  const list = [];
  for (let i = 0; i < 6; i++) {
    const start = W - 1800 + i * HOUR;
    list.push({ title: btoa(`P${sid}-${i}`), start_timestamp: start, stop_timestamp: start + HOUR });
  }
  if (sid === panel.twin) list.push({ title: btoa(`P${sid}-1 bis`), start_timestamp: W + 1800, stop_timestamp: W + 1800 + HOUR });
  return { epg_listings: list };
}

async function answerAll(): Promise<void> {
  for (let round = 0; round < 20 && panel.pending.length > 0; round++) {
    for (const p of panel.pending.splice(0)) p.ok(table(p.sid));
    await act(() => vi.advanceTimersByTimeAsync(0));
  }
}

async function show(line: Line = LINE): Promise<void> {
  mountElement(createElement(TvGuideScreen, { line, onBack }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  advance(GUIDE_FOCUS_MS);
}

const blocks = (sid: number) => [...document.querySelectorAll<HTMLElement>(`[data-prog-sid="${sid}"]`)];
const cell = (index: number) => document.querySelector<HTMLElement>(`[data-guide-cell="${index}"]`);
const rowsOffered = () => Number(document.querySelector("[data-guide]")?.getAttribute("data-rows"));
const lastToast = () => getToasts().at(-1)?.text ?? null;

// The test DOM lays nothing out: the grid's scroll box gets a height, so a view's worth of rows is drawn.
let restoreViewHeight = () => {};

beforeEach(() => {
  setUpPlayerTest();
  vi.setSystemTime(NOW * 1000);
  restoreViewHeight = giveViewHeight("data-guide", 26 + 10 * 58);
  setParentalEnabled({ enabled: false });
  saveReminders([]);
  panel.pending = [];
  panel.cancelled = 0;
  panel.twin = 0;
  setChannels(100);
});

afterEach(() => {
  tearDownPlayerTest();
  restoreViewHeight();
});

describe("the grid", () => {
  it("draws only the rows near the view, and those ask for their tables four at a time", async () => {
    await show();
    expect(document.activeElement?.textContent).toBe("All");
    const drawn = document.querySelectorAll("[data-guide-cell]").length;
    expect(drawn).toBeGreaterThanOrEqual(10);
    expect(drawn).toBeLessThan(20);
    expect(panel.pending.map((p) => p.sid)).toHaveLength(4);
    await answerAll();
    // every drawn row got its table, and no row that is not drawn asked
    expect(blocks(100).length).toBeGreaterThan(0);
    expect(blocks(100 + drawn - 1).length).toBeGreaterThan(0);
    expect(cell(40)).toBeNull();
  });

  it("places each programme in the window, clamped at its start, and marks the one on air", async () => {
    await show();
    await answerAll();
    const [first, second] = blocks(100);
    // 20:00–21:00 clamped to 20:30: 30 minutes, 30 × 6 − 2 pixels wide
    expect([first.style.left, first.style.width]).toEqual(["0px", "178px"]);
    expect([second.style.left, second.style.width]).toEqual(["180px", "358px"]);
    expect(first.getAttribute("aria-label")).toBe("Canal 100: P100-0, 20:00 to 21:00");
    expect(first.style.background).toBe("rgba(52, 211, 153, 0.22)");
    expect(second.style.background).not.toBe("rgba(52, 211, 153, 0.22)");
  });

  it("offers 40 rows, and a programme block in the 33rd row grows them as a channel cell does", async () => {
    await show();
    expect(rowsOffered()).toBe(40);
    const grid = document.querySelector<HTMLElement>("[data-guide]")!;
    act(() => {
      grid.scrollTop = 27 * 58;
      grid.dispatchEvent(new Event("scroll"));
    });
    await answerAll();
    act(() => blocks(131)[0]?.focus());
    expect(blocks(131).length).toBeGreaterThan(0);
    expect(rowsOffered()).toBe(40);
    act(() => blocks(132)[0]?.focus());
    expect(rowsOffered()).toBe(80);
  });

  it("redraws only the row whose table arrived", async () => {
    await show();
    const { GuideEpg } = await import("./guideEpg");
    const ensure = vi.spyOn(GuideEpg.prototype, "ensure");
    const late = panel.pending.splice(0, 1)[0];
    await answerAll();
    ensure.mockClear();
    late.ok(table(late.sid));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(new Set(ensure.mock.calls.map((c) => c[0]))).toEqual(new Set([late.sid]));
  });

  it("asks again for a failed row drawn a minute later, and gives up the waiting requests when it closes", async () => {
    await show();
    const failed = panel.pending.splice(0, 1)[0];
    failed.fail(new Error("panel down"));
    await answerAll();
    expect(blocks(failed.sid)).toEqual([]);
    advance(60_000);
    // a reminder change redraws every row
    act(() => saveReminders([]));
    expect(panel.pending.map((p) => p.sid)).toEqual([failed.sid]);
    unmountPlayer();
    expect(panel.cancelled).toBeGreaterThan(0);
  });

  it("plays the channel live when OK is pressed on a programme", async () => {
    await show();
    await answerAll();
    act(() => blocks(102)[1].focus());
    press("enter");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(isPlayerOpen()).toBe(true);
    expect(currentStreamUrl()).toBe("http://panel.example.test/live/ana/p/102.m3u8");
  });

  describe("programmes and channels that look alike stay apart", () => {
    /** A block by the place that tells it apart from its look-alike: its row and title. */
    const where = (el: Element | null) => ({ row: el?.closest("[data-row]")?.getAttribute("data-row"), title: el?.getAttribute("data-prog-titlu") });
    const blockAt = (row: number, title: string) =>
      [...document.querySelectorAll<HTMLElement>(`[data-row="${row}"] [data-prog-start]`)].find((b) => b.getAttribute("data-prog-titlu") === title);

    it.each<[string, () => void, { row: number; title: string }]>([
      ["the second of two programmes starting together", () => (panel.twin = 101), { row: 1, title: "P101-1 bis" }],
      [
        "a programme in the second row of a channel listed twice",
        () => {
          setChannels(100);
          panel.streams = normaliseLiveStreams(Array.from({ length: 100 }, (_, i) => ({ stream_id: i === 5 ? 101 : 100 + i, name: `Canal ${i === 5 ? 101 : 100 + i}`, category_id: "1" })));
        },
        { row: 5, title: "P101-1" },
      ],
    ])("%s: drawn each, and the focus comes back to it from the player", async (_label, arrange, opened) => {
      arrange();
      const errors = vi.spyOn(console, "error");
      await show();
      await answerAll();
      act(() => blockAt(opened.row, opened.title)?.focus());
      expect(where(document.activeElement)).toEqual({ row: String(opened.row), title: opened.title });
      press("enter");
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(isPlayerOpen()).toBe(true);
      press("back");
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(isPlayerOpen()).toBe(false);
      expect(where(document.activeElement)).toEqual({ row: String(opened.row), title: opened.title });
      expect(errors.mock.calls.flat().join(" ")).not.toContain("same key");
    });
  });

  it("an M3U line gets the message and a way back", async () => {
    await show({ kind: "m3u", url: "http://lists.example.test/1.m3u", playlist: { id: 2, name: "M", url: "", type: "m3u", protected: false } });
    expect(document.body.textContent).toContain("The TV guide requires an Xtream playlist.");
    press("enter");
    expect(onBack).toHaveBeenCalled();
  });
});

describe("the filter bar", () => {
  const filters = () => [...document.querySelectorAll<HTMLElement>("[data-filters] button")];
  const cellNames = () => [...document.querySelectorAll("[data-guide-cell]")].map((c) => c.getAttribute("aria-label"));

  it("draws a category listed twice once, and keeps a category whose id is all apart from All", async () => {
    panel.categories = normaliseCategories([
      { category_id: "1", category_name: "Știri" },
      { category_id: "all", category_name: "Toate" },
      { category_id: "1", category_name: "Știri bis" },
    ]);
    panel.streams = normaliseLiveStreams([
      { stream_id: 1, name: "Digi 24", category_id: "1" },
      { stream_id: 2, name: "Canal Toate", category_id: "all" },
    ]);
    const errors = vi.spyOn(console, "error");
    await show();
    expect(filters().map((b) => b.textContent)).toEqual(["All", "Știri", "Toate"]);

    act(() => filters()[2].click());
    advance(GUIDE_FOCUS_MS);
    expect(filters().map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "false", "true"]);
    expect(cellNames()).toEqual(["1. Canal Toate"]);

    act(() => filters()[0].click());
    advance(GUIDE_FOCUS_MS);
    expect(filters().map((b) => b.getAttribute("aria-pressed"))).toEqual(["true", "false", "false"]);
    expect(cellNames()).toEqual(["1. Digi 24", "2. Canal Toate"]);
    expect(errors.mock.calls.flat().join(" ")).not.toContain("same key");
  });
});

describe("a channel cell", () => {
  it("shows the channel's cleaned name, and the TV stand-in once its logo fails to load", async () => {
    panel.categories = normaliseCategories([{ category_id: "1", category_name: "Știri" }]);
    panel.streams = normaliseLiveStreams([{ stream_id: 7, name: "★ Digi Sport ᴴᴰ ★", category_id: "1", stream_icon: "/l/7.png" }]);
    await show();
    const img = cell(0)?.querySelector("img");
    expect(img?.getAttribute("src")).toBe("http://panel.example.test/l/7.png");
    act(() => {
      img?.dispatchEvent(new Event("error"));
    });
    expect(cell(0)?.querySelector("img")).toBeNull();
    expect(cell(0)?.textContent).toBe("1TVDigi Sport HD");
    expect(cell(0)?.getAttribute("aria-label")).toBe("1. Digi Sport HD");
  });

  it("titles the player with the name the cell shows", async () => {
    panel.categories = normaliseCategories([{ category_id: "1", category_name: "Știri" }]);
    panel.streams = normaliseLiveStreams([{ stream_id: 7, name: "★ Digi Sport ᴴᴰ ★", category_id: "1" }]);
    await show();
    act(() => cell(0)?.focus());
    press("enter");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(isPlayerOpen()).toBe(true);
    expect(document.querySelector("[data-player]")?.getAttribute("aria-label")).toBe("Now playing: Digi Sport HD");
  });
});

describe("reminders with the green key", () => {
  it("sets one on the focused programme, marks it, and a second press removes it", async () => {
    await show();
    await answerAll();
    act(() => blocks(101)[2].focus());
    press("green");
    const start = W - 1800 + 2 * HOUR;
    expect(getReminders()).toEqual([{ id: `101|${start}`, sid: 101, canal: "Canal 101", titlu: "P101-2", start, stop: start + HOUR }]);
    expect(lastToast()).toBe("You will be reminded: P101-2");
    expect(blocks(101)[2].textContent).toContain("⏰ P101-2");
    press("green");
    expect(getReminders()).toEqual([]);
    expect(lastToast()).toBe("Reminder removed");
    expect(blocks(101)[2].textContent).not.toContain("⏰");
  });

  it("reports an ended programme and does nothing on a channel cell", async () => {
    // a programme of 19:00–20:00 is still in the table but not drawn; one on air is.
    await show();
    await answerAll();
    const block = blocks(101)[0];
    act(() => block.focus());
    act(() => block.setAttribute("data-prog-stop", String(NOW - 1)));
    press("green");
    expect(lastToast()).toBe("This programme has already ended");
    act(() => cell(1)?.focus());
    const before = getToasts().length;
    press("green");
    expect(getToasts()).toHaveLength(before);
    expect(getReminders()).toEqual([]);
  });

  // The guide is not drawn under its own player, so these cover on a block
  // that keeps the focus: another player counted open, and a dialog's scope.
  it.each<[string, () => () => void]>([
    ["a player is open", () => markPlayerOpen()],
    [
      "a dialog holds the focus scope",
      () => {
        const dialog = document.body.appendChild(document.createElement("div"));
        const pop = pushFocusScope(dialog);
        return () => {
          pop();
          dialog.remove();
        };
      },
    ],
  ])("does nothing while %s", async (_label, cover) => {
    await show();
    await answerAll();
    act(() => blocks(101)[1].focus());
    const uncover = cover();
    const event = press("green");
    uncover();
    expect(document.activeElement).toBe(blocks(101)[1]);
    expect(event.defaultPrevented).toBe(false);
    expect(getReminders()).toEqual([]);
  });
});

describe("a focus move", () => {
  const filters = () => [...document.querySelectorAll<HTMLElement>("[data-filters] button")];
  const filterAt = (index: number) => document.querySelector<HTMLElement>(`[data-filters] [data-filter-index="${index}"]`);
  const clientWidth = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth");
  const FILTER_STEP_PX = 240;

  beforeEach(() => {
    panel.categories = normaliseCategories(Array.from({ length: 30 }, (_, i) => ({ category_id: String(i + 1), category_name: `Grup ${i + 1}` })));
    // The bar gets a width too: a move inside its view scrolls nothing.
    Object.defineProperty(HTMLElement.prototype, "clientWidth", {
      configurable: true,
      get(this: HTMLElement) {
        return this.hasAttribute("data-filters") ? 5 * FILTER_STEP_PX : 0;
      },
    });
  });

  afterEach(() => {
    if (clientWidth) Object.defineProperty(HTMLElement.prototype, "clientWidth", clientWidth);
  });

  /** The guide under a profiler that counts its commits, with every table answered. */
  async function showCounted(): Promise<{ commits: number }> {
    const counted = { commits: 0 };
    mountElement(createElement(Profiler, { id: "guide", onRender: () => (counted.commits += 1) }, createElement(TvGuideScreen, { line: LINE, onBack })));
    await act(() => vi.advanceTimersByTimeAsync(0));
    advance(GUIDE_FOCUS_MS);
    await answerAll();
    return counted;
  }

  function scrollGrid(top: number): void {
    const grid = document.querySelector<HTMLElement>("[data-guide]")!;
    act(() => {
      grid.scrollTop = top;
      grid.dispatchEvent(new Event("scroll"));
    });
  }

  // The focus ring is the style sheet's: moving it draws nothing anew, even
  // where the first focus had the grid offer more rows.
  it.each<[string, number, () => HTMLElement | null | undefined, () => HTMLElement | null | undefined]>([
    // label, rows scrolled down first, focused first, focused next
    ["to the next programme in its row", 0, () => blocks(101)[0], () => blocks(101)[1]],
    ["to the programme below", 0, () => blocks(101)[1], () => blocks(102)[1]],
    ["from a channel cell to its first programme", 0, () => cell(1), () => blocks(101)[0]],
    ["along a row that had the grid offer more rows", 27, () => blocks(132)[0], () => blocks(132)[1]],
    ["along a row the focus scrolled into view", 0, () => blocks(117)[0], () => blocks(117)[1]],
    ["to the next filter", 0, () => filters()[0], () => filters()[1]],
  ])("%s draws nothing", async (_label, rowsDown, first, next) => {
    const counted = await showCounted();
    if (rowsDown > 0) {
      scrollGrid(rowsDown * 58);
      await answerAll();
    }
    // The tables of rows the first focus drew are still on their way, as while a key is held.
    act(() => first()?.focus());
    counted.commits = 0;
    act(() => next()?.focus());
    expect(document.activeElement).toBe(next());
    expect(counted.commits).toBe(0);
  });

  it("keeps the focused filter drawn once the bar is scrolled away from it", async () => {
    await showCounted();
    act(() => filters()[3].focus());
    const bar = document.querySelector<HTMLElement>("[data-filters]")!;
    act(() => {
      bar.scrollLeft = 20 * FILTER_STEP_PX;
      bar.dispatchEvent(new Event("scroll"));
    });
    expect(filterAt(20)).not.toBeNull();
    expect(filterAt(3)).not.toBeNull();
    expect(document.activeElement).toBe(filterAt(3));
    expect(filterAt(6)).toBeNull();
  });
});
