import { Profiler, act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { clearCatalogue } from "../../core/catalogue";
import type { Line } from "../../core/device/lines";
import { setLang } from "../../core/i18n";
import { setParentalEnabled } from "../../core/parental";
import { getToasts } from "../../core/stores/toasts";

// The player is another screen's: here only what the search hands it counts.
const player = vi.hoisted(() => ({ open: vi.fn(), view: null as unknown, isOpen: false }));
vi.mock("../../player/usePlayerHost", () => ({
  usePlayerHost: () => ({ view: player.view, isOpen: player.isOpen, open: player.open, close: vi.fn() }),
}));

const { SEARCH_FOCUS_MS, SearchScreen } = await import("./SearchScreen");
const { QUERY_MARK } = await import("./useDebounced");
/** How long typing must pause before a query runs. */
const DEBOUNCE_MS = 350;

let view: Mounted;
let lineNo = 0;

// A panel behind fetch: each action's list, or a failure; `hold` keeps answers back until released.
const panel = {
  lists: {} as Record<string, unknown>,
  failing: new Set<string>(),
  held: null as null | Promise<void>,
};

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  setParentalEnabled({ enabled: true });
  player.open.mockReset();
  player.view = null;
  panel.failing.clear();
  panel.held = null;
  panel.lists = {
    get_live_streams: [
      { stream_id: 1, name: "Digi News", category_id: "1", stream_icon: "" },
      { stream_id: 2, name: "News Adult", category_id: "1", stream_icon: "" },
      { stream_id: 3, name: "Euronews", category_id: "1", stream_icon: "/l/3.png" },
    ],
    get_vod_streams: [
      { stream_id: 7, name: "The Newsroom", category_id: "20", stream_icon: "/p/7.jpg", container_extension: "mkv" },
      { stream_id: 0, name: "Newsreel", category_id: "", stream_icon: "", container_extension: "" },
    ],
    get_live_categories: [{ category_id: "1", category_name: "News" }],
    get_vod_categories: [{ category_id: "20", category_name: "Drama" }],
  };
  // Answers settle in microtasks only, so fake timers decide every step:
  // no body stream, and no platform digest (which finishes on a thread of
  // its own, at a real moment).
  vi.stubGlobal("crypto", { getRandomValues: <T extends ArrayBufferView>(a: T) => a });
  vi.stubGlobal("fetch", async (input: string) => {
    const url = new URL(input);
    if (panel.held) await panel.held;
    if (url.pathname.endsWith(".m3u")) return reply(404, "<h1>Not Found</h1>");
    const action = url.searchParams.get("action") ?? "";
    if (panel.failing.has(action)) return reply(500, "<h1>500</h1>");
    return reply(200, JSON.stringify(panel.lists[action] ?? []));
  });
  view = mount();
});

afterEach(() => {
  view.unmount();
  act(() => vi.advanceTimersByTime(10_000));
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function reply(status: number, body: string) {
  const bytes = new TextEncoder().encode(body);
  return { ok: status >= 200 && status < 300, status, headers: new Headers(), arrayBuffer: async () => bytes.buffer, text: async () => body };
}

function xcLine(): Line {
  const id = ++lineNo;
  const session = { baseUrl: `http://panel${id}.example.test/`, username: "u", password: "p" };
  return { kind: "xc", session, playlist: { id, name: "X", url: session.baseUrl, type: "xc", protected: false } };
}

function m3uLine(): Line {
  const id = ++lineNo;
  const url = `http://lists.example.test/${id}.m3u`;
  return { kind: "m3u", url, playlist: { id, name: "L", url, type: "m3u", protected: false } };
}

/** Lets the loads answer: fetch, JSON and the catalogue's promise chains. */
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(0));
}

async function show(line: Line = xcLine()) {
  const onBack = vi.fn();
  view.render(createElement(SearchScreen, { line, onBack }));
  await settle();
  act(() => vi.advanceTimersByTime(SEARCH_FOCUS_MS));
  return { line, onBack };
}

const key = (k: string) => view.container.querySelector<HTMLButtonElement>(`[data-kb-key="${k}"]`) as HTMLButtonElement;
const type = (...keys: string[]) => keys.forEach((k) => act(() => key(k).click()));
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const results = () => [...view.container.querySelectorAll("[data-result]")].map((r) => r.getAttribute("aria-label"));
const shown = () => view.container.querySelector("[role=status], [role=alert]")?.textContent ?? null;
const field = () => view.container.querySelector("[data-search-field]")?.textContent ?? null;
const spinner = () => view.container.querySelector(".spinner") !== null;

describe("typing and the debounce", () => {
  it("waits 350 ms after the last key before searching, each key restarting the wait", async () => {
    await show();
    type("N", "E");
    expect(field()).toBe("NE");
    wait(300);
    type("W");
    wait(DEBOUNCE_MS - 1);
    expect(results()).toEqual([]);
    wait(1);
    expect(results()).toEqual(["The Newsroom, Movies", "Newsreel, Movies", "Digi News, Live TV", "Euronews, Live TV"]);
  });

  it.each([
    ["nothing typed", [], "Type at least 2 letters to searchSearch channels and movies"],
    ["one letter", ["N"], "Type at least 2 letters to searchSearch channels and movies"],
    ["a letter and a space", ["N", "space"], "Type at least 2 letters to searchSearch channels and movies"],
    ["a word found nowhere", ["Q", "Q"], "No resultsTry a shorter word, or check the spelling."],
  ])("shows the prompt or the empty view for %s", async (_label, keys, text) => {
    await show();
    type(...keys);
    wait(DEBOUNCE_MS);
    expect(shown()).toBe(text);
  });

  it("shows the search hint in the field until something is typed", async () => {
    await show();
    expect(field()).toBe("Search channels and movies");
    type("space");
    expect(field()).toBe(" ");
  });

  it("hands the player a film with its place to resume from, a channel live under its shown name, and a film with id 0 without resume", async () => {
    (panel.lists.get_live_streams as { name: string }[])[2].name = "★ Euronews ᴴᴰ";
    const { line } = await show();
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    const base = line.kind === "xc" ? line.session.baseUrl : "";
    const open = (label: string) => act(() => view.container.querySelector<HTMLElement>(`[aria-label="${label}"]`)?.click());
    open("The Newsroom, Movies");
    open("Newsreel, Movies");
    open("Euronews HD, Live TV");
    expect(player.open.mock.calls.map(([props]) => props)).toEqual([
      {
        url: `${base}movie/u/p/7.mkv`,
        title: "The Newsroom",
        live: false,
        resume: { kind: "movie", id: "7", name: "The Newsroom", poster: `${base}p/7.jpg`, ext: "mkv", catId: "20", catName: "Drama", linie: `${base}|u` },
      },
      { url: `${base}movie/u/p/0.mp4`, title: "Newsreel", live: false, resume: undefined },
      { url: `${base}live/u/p/3.m3u8`, title: "Euronews HD", live: true, resume: undefined },
    ]);
    // The focus comes back to the row the player was opened from.
    const selector = player.open.mock.calls[2][1].focusSelector as string;
    expect(view.container.querySelector(selector)?.getAttribute("aria-label")).toBe("Euronews HD, Live TV");
  });

  it("keeps the typed text and the results under the player", async () => {
    const { line, onBack } = await show();
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    player.view = createElement("div", { "data-player": "" });
    player.isOpen = true;
    view.render(createElement(SearchScreen, { line, onBack }));
    expect([view.container.querySelector("[data-player]") !== null, field()]).toEqual([true, null]);
    player.view = null;
    player.isOpen = false;
    view.render(createElement(SearchScreen, { line, onBack }));
    expect(field()).toBe("NEWS");
    expect(results()).toHaveLength(4);
  });

  it("Back leaves the screen", async () => {
    const { onBack } = await show();
    press("back");
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("puts the first focus on Back", async () => {
    await show();
    expect(document.activeElement?.textContent).toBe("‹ Back");
  });
});

describe("loading", () => {
  it("shows a spinner while the lists load for the first time only; a reload keeps the results and the focus", async () => {
    let release!: () => void;
    panel.held = new Promise<void>((r) => (release = r));
    const line = xcLine();
    view.render(createElement(SearchScreen, { line, onBack: vi.fn() }));
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    expect(spinner()).toBe(true);
    release();
    panel.held = null;
    await settle();
    expect(spinner()).toBe(false);
    const row = view.container.querySelector<HTMLElement>('[data-result="l3"]') as HTMLElement;
    row.focus();

    // A catalogue refresh: the lists are asked again, and answer later.
    panel.held = new Promise<void>((r) => (release = r));
    panel.lists.get_live_streams = [...(panel.lists.get_live_streams as object[]), { stream_id: 4, name: "News 24", category_id: "1", stream_icon: "" }];
    act(() => clearCatalogue());
    await settle();
    expect(spinner()).toBe(false);
    expect(results()).toEqual(["The Newsroom, Movies", "Newsreel, Movies", "Digi News, Live TV", "Euronews, Live TV"]);
    release();
    panel.held = null;
    await settle();
    expect(results()).toEqual(["The Newsroom, Movies", "Newsreel, Movies", "Digi News, Live TV", "Euronews, Live TV", "News 24, Live TV"]);
    expect(document.activeElement).toBe(row);
  });

  it("leaves adult channels out, also with parental control turned on while results show", async () => {
    await show();
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    expect(results()).not.toContain("News Adult, Live TV");
    act(() => setParentalEnabled({ enabled: false }));
    expect(results()).toContain("News Adult, Live TV");
    act(() => setParentalEnabled({ enabled: true }));
    expect(results()).not.toContain("News Adult, Live TV");
  });

  it("with a failed film list shows the channels and says once that films are missing", async () => {
    panel.failing.add("get_vod_streams");
    const before = getToasts().length;
    const line = xcLine();
    view.render(createElement(SearchScreen, { line, onBack: vi.fn() }));
    // The panel client tries a failed list once more after a pause.
    for (let i = 0; i < 5; i++) {
      await settle();
      await act(() => vi.advanceTimersByTimeAsync(500));
    }
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    expect(results()).toEqual(["Digi News, Live TV", "Euronews, Live TV"]);
    const said = getToasts().slice(before);
    expect(said).toEqual([expect.objectContaining({ kind: "error", text: "Could not load: Movies. Results are incomplete." })]);
  });

  it("says a dead M3U playlist failed, in the toast and in the empty view, instead of suggesting a shorter word", async () => {
    const before = getToasts().length;
    await show(m3uLine());
    type("P", "R", "O");
    wait(DEBOUNCE_MS);
    expect(shown()).toBe("No resultsCould not load: Live TV. Results are incomplete.");
    expect(view.container.querySelector("[role=alert]")).not.toBeNull();
    expect(getToasts().slice(before).map((t) => [t.kind, t.text])).toEqual([["error", "Could not load: Live TV. Results are incomplete."]]);
  });
});

describe("the query's clock", () => {
  it("lets a query through once per new text: typing back to the text already searched asks nothing", async () => {
    const marks = vi.spyOn(performance, "mark");
    const queries = () => marks.mock.calls.filter(([name]) => name === QUERY_MARK).length;
    await show();
    type("N", "E");
    wait(DEBOUNCE_MS);
    const before = queries();
    type("W", "backspace");
    wait(DEBOUNCE_MS);
    expect(queries()).toBe(before);
    type("W");
    wait(DEBOUNCE_MS);
    expect(queries()).toBe(before + 1);
    marks.mockRestore();
  });
});

describe("a focus move", () => {
  const result = (index: number) => view.container.querySelector<HTMLElement>(`[data-result][data-index="${index}"]`);

  // The focus ring is the style sheet's: moving it draws nothing anew.
  it.each<[string, () => HTMLElement | null, () => HTMLElement | null]>([
    ["to the next result", () => result(0), () => result(1)],
    ["to the next key of the keyboard", () => key("A"), () => key("B")],
    ["from the keyboard to the first result", () => key("G"), () => result(0)],
  ])("%s draws nothing", async (_label, first, next) => {
    let commits = 0;
    view.render(createElement(Profiler, { id: "search", onRender: () => (commits += 1) }, createElement(SearchScreen, { line: xcLine(), onBack: vi.fn() })));
    await settle();
    type("N", "E", "W", "S");
    wait(DEBOUNCE_MS);
    await settle();
    act(() => first()?.focus());
    commits = 0;
    act(() => next()?.focus());
    expect(document.activeElement).toBe(next());
    expect(commits).toBe(0);
  });
});
