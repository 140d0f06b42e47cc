// The series details on the test DOM: the panel's answer is the test's, the
// seasons and cards are the real ones, and what OK plays is checked by the
// episodes handed over, so that an off-by-one shows here and not only in the
// browser suite.
import { act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mount, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { setLang } from "../../core/i18n";
import { PanelError, XtreamApi, type SeriesItem } from "../../core/xtream";
import type { Episode } from "./episodes";
import { SeriesDetails } from "./SeriesDetails";

const SESSION = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" };
const SERIES: SeriesItem = { series_id: "2001", name: "Las Fierbinți", cover: "", category_id: "20", plot: "Din sat." };

// Seasons keyed out of order, an untitled episode and an empty entry.
const ANSWER = {
  episodes: {
    "2": [{ id: 21, title: "Doi unu" }, { id: 22, title: "Doi doi", info: { duration: "00:22:00" } }],
    "1": [{ id: 11, title: "Unu", duration: "24 min" }, {}, { id: 12, title: "" }, { id: 13, title: "Trei" }],
  },
};

let view: Mounted;
const onPlay = vi.fn<(episodes: readonly Episode[], index: number) => void>();
const onBack = vi.fn();

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  onPlay.mockReset();
  onBack.mockReset();
  view = mount();
});

afterEach(() => {
  view.unmount();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function open(answer: () => Promise<unknown>): Promise<void> {
  vi.spyOn(XtreamApi, "seriesInfo").mockImplementation(answer as typeof XtreamApi.seriesInfo);
  view.render(createElement(SeriesDetails, { item: SERIES, session: SESSION, onPlay, onBack }));
  await act(() => vi.advanceTimersByTimeAsync(0));
}

const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const seasons = () => [...view.container.querySelectorAll<HTMLElement>("[data-season]")];
const cards = () => [...view.container.querySelectorAll<HTMLElement>("[data-episode]")].map((c) => c.getAttribute("aria-label"));
const focused = () => document.activeElement?.getAttribute("data-episode") ?? document.activeElement?.textContent ?? null;
const season = (key: string) => view.container.querySelector<HTMLElement>(`[data-season="${key}"]`);
const card = (position: number) => view.container.querySelector<HTMLElement>(`[data-episode="${position}"]`);

describe("series details", () => {
  it("name the series as its poster does", async () => {
    vi.spyOn(XtreamApi, "seriesInfo").mockImplementation((() => Promise.resolve(ANSWER)) as unknown as typeof XtreamApi.seriesInfo);
    view.render(createElement(SeriesDetails, { item: { ...SERIES, name: "★ Las Fierbinți ᴴᴰ" }, session: SESSION, onPlay, onBack }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(view.container.querySelector("h1")?.textContent).toBe("Las Fierbinți HD");
  });

  it("list the seasons by number and open on the first, its episodes numbered from 1", async () => {
    await open(() => Promise.resolve(ANSWER));
    expect(seasons().map((s) => [s.textContent, s.getAttribute("aria-pressed")])).toEqual([
      ["Season 1", "true"],
      ["Season 2", "false"],
    ]);
    // the empty entry is no episode; the untitled one is named by its position
    expect(cards()).toEqual(["1. Unu, 24 min", "2. Episode 2", "3. Trei"]);
    expect(view.container.textContent).toContain("Din sat.");
    wait(59);
    expect(focused()).not.toBe("1");
    wait(1);
    expect(focused()).toBe("1");
  });

  it("show another season's episodes when it is chosen, and put the focus on its first 60 ms later", async () => {
    await open(() => Promise.resolve(ANSWER));
    wait(60);
    act(() => card(3)?.focus());
    act(() => season("2")?.click());
    expect(season("2")?.getAttribute("aria-pressed")).toBe("true");
    expect(cards()).toEqual(["1. Doi unu", "2. Doi doi, 00:22:00"]);
    wait(59);
    expect(focused()).not.toBe("1");
    wait(1);
    expect(focused()).toBe("1");
  });

  it.each<[string, string, number, number[], number]>([
    // label, season, card position, ids handed over, index handed over
    ["the first card of the first season", "1", 1, [11, 12, 13], 0],
    ["the last card of the first season, past the skipped entry", "1", 3, [11, 12, 13], 2],
    ["the second card of the second season", "2", 2, [21, 22], 1],
  ])("play %s as its season's queue from its own index", async (_label, key, position, ids, index) => {
    await open(() => Promise.resolve(ANSWER));
    act(() => season(key)?.click());
    wait(60);
    act(() => card(position)?.focus());
    press("enter");
    expect(onPlay).toHaveBeenCalledTimes(1);
    const [episodes, at] = onPlay.mock.calls[0];
    expect([episodes.map((e) => e.id), at]).toEqual([ids, index]);
  });

  it("show the panel's failure under the series name, with Back taking the focus", async () => {
    await open(() => Promise.reject(new PanelError("http", "HTTP 500 de la panou", 500)));
    const alert = view.container.querySelector("[role=alert]");
    expect(alert?.textContent).toContain("Las Fierbinți");
    expect(alert?.textContent).toContain("Your provider’s server returned an error.");
    wait(60);
    expect(focused()).toBe("Back");
    press("enter");
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("say so for a season without episodes", async () => {
    await open(() => Promise.resolve({ episodes: { "1": [{ id: 1, title: "Unu" }], "2": [] } }));
    act(() => season("2")?.click());
    expect(cards()).toEqual([]);
    expect(view.container.textContent).toContain("No episodes");
  });
});
