import { Profiler, act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { clearCatalogue } from "../../core/catalogue";
import { setLang } from "../../core/i18n";
import { DEFAULT_PIN } from "../../core/net/constants";
import { setParentalEnabled } from "../../core/parental";
import { removeContinue, saveContinue } from "../../core/stores/continueWatching";
import { PanelError, normaliseCategories, normaliseVodStreams, type VodItem, type XtreamCategory, type XtreamSession } from "../../core/xtream";
import { BROWSER_FOCUS_MS, VodBrowser } from "./VodBrowser";
import { CONTINUE_ID } from "./selectors";
import { MOVIES, type VodVariant } from "./variants";

const SESSION: XtreamSession = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" };
const LINE = "http://panel.example.test/|ana";

const categories = (): XtreamCategory[] => normaliseCategories([{ category_id: "1", category_name: "Filme" }, { category_id: "2", category_name: "Desene" }, { category_id: "3", category_name: "Comedii" }]);
const films = (category: string, n: number): VodItem[] =>
  normaliseVodStreams(Array.from({ length: n }, (_, i) => ({ stream_id: `${category}-${i}`, name: `Film ${category}/${i}`, category_id: category, stream_icon: "" })));

/** A panel behind the browser whose answers each test sets. */
const panel = {
  categories: vi.fn<() => Promise<XtreamCategory[]>>(),
  titles: vi.fn<(id?: string) => Promise<VodItem[]>>(),
};

const VARIANT: VodVariant<VodItem> = {
  kind: "movies",
  heading: "tile_movies",
  needXc: "movies_need_xc",
  emptyIcon: "movie",
  emptyTitle: "no_movies",
  continueKind: "movie",
  lists: MOVIES.lists,
  categories: () => panel.categories(),
  titles: (_s, id) => panel.titles(id),
  idOf: (t) => t.stream_id,
  posterOf: () => undefined,
};

let view: Mounted;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  setParentalEnabled({ enabled: true });
  panel.categories.mockReset().mockImplementation(() => Promise.resolve(categories()));
  panel.titles.mockReset().mockImplementation((id) => Promise.resolve(films(id ?? "all", 600)));
  view = mount();
});

afterEach(() => {
  view.unmount();
  vi.useRealTimers();
});

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await act(() => Promise.resolve());
}

async function show(): Promise<void> {
  view.render(createElement(VodBrowser<VodItem>, { variant: VARIANT, session: SESSION, lineKey: LINE, onBack: () => undefined, details: () => null }));
  await settle();
}

const current = () => view.container.querySelector("[data-category]")?.getAttribute("data-category");
const spinners = () => view.container.querySelectorAll("[role=progressbar]").length;
const more = () => view.container.querySelector("[data-scroll-more]")?.textContent ?? null;
const poster = (id: string) => view.container.querySelector<HTMLElement>(`[data-poster="${id}"]`);
const alertText = () => view.container.querySelector("[role=alert]")?.textContent ?? null;

async function chooseCategory(id: string): Promise<void> {
  act(() => view.container.querySelector<HTMLElement>(`[data-cat="${id}"]`)?.click());
  await settle();
}

/** Scrolls the grid so that the poster at `index` is rendered, and focuses it. */
async function focusPoster(index: number, id: string): Promise<void> {
  const grid = view.container.querySelector<HTMLElement>("[data-grid]");
  const cell = view.container.querySelector<HTMLElement>("[data-index='0']");
  if (!grid || !cell) throw new Error("no grid");
  const rowHeight = parseFloat(view.container.querySelector<HTMLElement>("[data-index='7']")?.style.top ?? "0") || 300;
  act(() => {
    grid.scrollTop = Math.floor(index / 7) * rowHeight;
    grid.dispatchEvent(new Event("scroll"));
  });
  const el = poster(id);
  if (!el) throw new Error(`poster ${id} not rendered`);
  act(() => el.focus());
  await settle();
}

describe("the place across a background refresh", () => {
  it("keeps the category, the rendered posters and the focused poster, with no spinner", async () => {
    await show();
    expect(current()).toBe("1");
    await chooseCategory("3");
    expect(more()).toBe("90 of 600 — scroll for more");
    await focusPoster(72, "3-72");
    expect(more()).toBe("180 of 600 — scroll for more");
    const focused = document.activeElement;
    expect(focused?.getAttribute("data-poster")).toBe("3-72");

    // the cache brings both lists again, as new objects with the same content
    const asked = panel.titles.mock.calls.length;
    const seen: number[] = [];
    const observer = new MutationObserver(() => seen.push(spinners()));
    observer.observe(view.container, { childList: true, subtree: true });
    act(() => clearCatalogue());
    await settle();
    observer.disconnect();

    expect(panel.titles.mock.calls.length).toBe(asked + 1);
    expect(panel.titles).toHaveBeenLastCalledWith("3");
    expect(current()).toBe("3");
    expect(more()).toBe("180 of 600 — scroll for more");
    expect(document.activeElement).toBe(focused);
    expect(seen.every((n) => n === 0)).toBe(true);
  });

  it("goes to the start category once the list no longer names the current one", async () => {
    await show();
    await chooseCategory("3");
    panel.categories.mockImplementation(() => Promise.resolve(categories().filter((c) => c.category_id !== "3")));
    act(() => clearCatalogue());
    await settle();
    expect(current()).toBe("1");
  });
});

describe("categories whose ids are not plain", () => {
  // The whole list mixes titles of every category; one category asked on its own answers its own.
  const wholeList = () => [...films("", 3), ...films("all", 2), ...films("__continue__", 2), ...films("1", 4)];
  const postersShown = () => [...view.container.querySelectorAll("[data-poster]")].map((p) => p.getAttribute("data-poster"));
  const entryLabels = () => [...view.container.querySelectorAll("[data-cat]")].map((e) => e.getAttribute("aria-label"));

  async function chooseNamed(label: string): Promise<void> {
    act(() => view.container.querySelector<HTMLElement>(`[data-cat][aria-label="${label}"]`)?.click());
    await settle();
  }

  it.each<[string, [string, string][], string | null, string[]]>([
    // label, panel categories as [id, name], entry chosen by its label (null: the one it opens on), posters shown
    ["no id, first in the panel's list, opens with its titles", [["", "Fără id"], ["1", "Filme"]], null, ["-0", "-1", "-2"]],
    ["no id, chosen from another category", [["1", "Filme"], ["", "Fără id"]], "Fără id", ["-0", "-1", "-2"]],
    ["the id all is a category of its own", [["1", "Filme"], ["all", "Toate filmele"]], "Toate filmele", ["all-0", "all-1"]],
    ["the id __continue__ is a category of its own", [["1", "Filme"], ["__continue__", "Continuare"]], "Continuare", ["__continue__-0", "__continue__-1"]],
  ])("%s", async (_label, cats, choose, posters) => {
    panel.categories.mockImplementation(() => Promise.resolve(normaliseCategories(cats.map(([category_id, category_name]) => ({ category_id, category_name })))));
    // as the catalogue answers: no id gives the whole list
    panel.titles.mockImplementation((id) => Promise.resolve(id === undefined || id === "" ? wholeList() : films(id, 2)));
    await show();
    if (choose !== null) await chooseNamed(choose);
    expect(spinners()).toBe(0);
    expect(postersShown()).toEqual(posters);
  });

  it("lists a category the panel names twice once, under its first name", async () => {
    panel.categories.mockImplementation(() =>
      Promise.resolve(normaliseCategories([{ category_id: "1", category_name: "Filme" }, { category_id: "2", category_name: "Desene" }, { category_id: "1", category_name: "Filme bis" }])),
    );
    await show();
    expect(entryLabels()).toEqual(["All", "Filme", "Desene"]);
  });
});

describe("a locked category", () => {
  it("asks for the PIN, stays shut on Cancel, and opens with the right PIN, keeping its lock mark", async () => {
    // unlocked categories stay so for the page: an id no other test uses
    panel.categories.mockImplementation(() => Promise.resolve(normaliseCategories([{ category_id: "1", category_name: "Filme" }, { category_id: "77", category_name: "XXX Adult" }])));
    await show();
    const entry = () => view.container.querySelector<HTMLElement>('[data-cat="77"]');
    const dialog = () => document.querySelector("[role=dialog]");
    expect(entry()?.getAttribute("aria-label")).toBe("XXX Adult, locked, PIN required");

    act(() => entry()?.click());
    expect(dialog()?.textContent).toContain("Enter PIN");
    act(() => document.querySelector<HTMLElement>('[role=dialog] [aria-label="Cancel"]')?.click());
    await settle();
    expect(dialog()).toBeNull();
    expect(current()).toBe("1");

    act(() => entry()?.click());
    for (const digit of DEFAULT_PIN) press(digit);
    await settle();
    expect(dialog()).toBeNull();
    expect(current()).toBe("77");
    expect(panel.titles).toHaveBeenLastCalledWith("77");
    expect(poster("77-0")).not.toBeNull();
    expect(entry()?.textContent).toContain("🔒");
  });
});

describe("failed title loads", () => {
  it("shows the error in the grid instead of the previous category's titles", async () => {
    await show();
    expect(poster("1-0")).not.toBeNull();
    panel.titles.mockImplementation((id) => (id === "2" ? Promise.reject(new PanelError("http", "HTTP 500 de la panou", 500)) : Promise.resolve(films(id ?? "all", 10))));
    await chooseCategory("2");
    expect(current()).toBe("2");
    expect(poster("1-0")).toBeNull();
    expect(alertText()).toContain("Your provider’s server returned an error.");
  });

  it("keeps a category's titles when only their refresh fails", async () => {
    await show();
    panel.titles.mockImplementation(() => Promise.reject(new PanelError("network", "down")));
    act(() => clearCatalogue());
    await settle();
    expect(poster("1-0")).not.toBeNull();
    expect(alertText()).toBeNull();
  });
});

describe("the continue entry", () => {
  it("falls back to all when its list empties while it is shown", async () => {
    saveContinue({ kind: "movie", id: "c1", name: "Început", poster: "", url: "http://panel.example.test/movie/ana/p/c1.mp4", ext: "mp4", positionMs: 30_000, durationMs: 90_000, linie: LINE });
    await show();
    await chooseCategory(CONTINUE_ID);
    expect(current()).toBe(CONTINUE_ID);
    expect(view.container.querySelector("[aria-label='Început']")).not.toBeNull();
    act(() => removeContinue("movie", "c1", LINE));
    await settle();
    expect(current()).toBe("all");
    expect(view.container.querySelector(`[data-cat="${CONTINUE_ID}"]`)).toBeNull();
  });

  it("is not offered for another line's entries", async () => {
    saveContinue({ kind: "movie", id: "c2", name: "Altă linie", poster: "", url: "http://other.test/movie/b/q/c2.mp4", ext: "mp4", positionMs: 30_000, durationMs: 90_000, linie: "http://other.test/|bob" });
    await show();
    expect(view.container.querySelector(`[data-cat="${CONTINUE_ID}"]`)).toBeNull();
    act(() => removeContinue("movie", "c2", "http://other.test/|bob"));
  });
});

describe("focus", () => {
  it("rests on the current category once the columns are there", async () => {
    vi.useFakeTimers();
    await show();
    await act(() => vi.advanceTimersByTimeAsync(BROWSER_FOCUS_MS));
    expect(document.activeElement?.getAttribute("data-cat")).toBe("1");
  });
});

describe("a focus move", () => {
  // The focus ring is the style sheet's: moving it draws nothing anew, even
  // where the first focus had the grid render more posters.
  it.each<[string, number, string, string]>([
    // label, titles in the category, focused first, focused next ("cat:" for a category entry)
    ["to the next poster", 600, "1-0", "1-1"],
    ["to the poster below", 600, "1-0", "1-7"],
    ["near the end of a category shorter than a page", 80, "1-74", "1-75"],
    ["near the end of a category whose every poster is rendered", 100, "1-85", "1-86"],
    ["to the next category", 600, "cat:1", "cat:2"],
  ])("%s draws nothing", async (_label, n, first, next) => {
    panel.titles.mockImplementation((id) => Promise.resolve(films(id ?? "all", n)));
    let commits = 0;
    const browser = createElement(VodBrowser<VodItem>, { variant: VARIANT, session: SESSION, lineKey: LINE, onBack: () => undefined, details: () => null });
    view.render(createElement(Profiler, { id: "vod", onRender: () => (commits += 1) }, browser));
    await settle();
    const at = (id: string) => (id.startsWith("cat:") ? view.container.querySelector<HTMLElement>(`[data-cat="${id.slice(4)}"]`) : poster(id));
    if (first.startsWith("cat:")) act(() => at(first)?.focus());
    else await focusPoster(Number(first.split("-")[1]), first);
    commits = 0;
    act(() => at(next)?.focus());
    expect(document.activeElement).toBe(at(next));
    expect(commits).toBe(0);
  });
});
