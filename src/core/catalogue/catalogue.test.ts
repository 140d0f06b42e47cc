import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CatalogueList } from "./catalogueCache";
import { Catalogue, clearCatalogue, getCatalogueVersion, subscribeCatalogue, useCatalogueVersion } from "./catalogue";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The page's cache reads the panel through this source; here each list
// answers what the test sets, fingerprinted by its content as the client's
// answers are.
const panel = vi.hoisted(() => {
  const answers = new Map<string, string[]>();
  const digests = new WeakMap<object, string>();
  const answer = (list: string) => {
    const value = [...(answers.get(list) ?? [list])];
    digests.set(value, value.join("|"));
    return Promise.resolve(value);
  };
  return {
    answers,
    source: {
      liveCategories: () => answer("liveCats"),
      liveStreams: () => answer("liveStreams"),
      vodCategories: () => answer("vodCats"),
      vodStreams: (_s: unknown, id?: string) => answer("vod:" + (id ?? "all")),
      seriesCategories: () => answer("seriesCats"),
      series: (_s: unknown, id?: string) => answer("series:" + (id ?? "all")),
      simpleDataTable: (_s: unknown, id: string) => answer("epg:" + id),
      digestOf: (v: unknown) => (typeof v === "object" && v !== null ? digests.get(v) : undefined),
    },
  };
});

vi.mock("./xtreamSource", () => ({ xtreamSource: panel.source }));

const LINE = { baseUrl: "http://panel.velora.test/", username: "ana", password: "p" };
const T0 = Date.UTC(2025, 2, 14, 20, 0, 0);
const MIN = 60_000;

let container: HTMLElement;
let root: Root;
const renders = { all: 0, live: 0, guide: 0 };

function Probe({ name, lists }: { name: keyof typeof renders; lists?: () => string | string[] }) {
  // A fresh array on every render, as a screen writes it inline.
  const version = useCatalogueVersion(lists?.());
  renders[name] += 1;
  return createElement("p", { id: name }, String(version));
}

function Screens() {
  return createElement(
    "div",
    null,
    createElement(Probe, { name: "all" }),
    createElement(Probe, { name: "live", lists: () => [CatalogueList.liveCategories, CatalogueList.liveStreams] }),
    createElement(Probe, { name: "guide", lists: () => CatalogueList.anyEpg }),
  );
}

const shown = () => ({
  all: container.querySelector("#all")?.textContent,
  live: container.querySelector("#live")?.textContent,
  guide: container.querySelector("#guide")?.textContent,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
  clearCatalogue();
  panel.answers.clear();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(createElement(Screens)));
  Object.assign(renders, { all: 0, live: 0, guide: 0 });
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

/** Asks for a list, ages it past freshness with other data waiting, asks again and lets the refresh land. */
async function refreshWithNewData(list: string, ask: () => Promise<unknown>): Promise<void> {
  await act(async () => {
    await ask();
  });
  vi.setSystemTime(Date.now() + 10 * MIN);
  panel.answers.set(list, [list, "newer"]);
  await act(async () => {
    await ask();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe("useCatalogueVersion", () => {
  it("re-renders its readers once per clear", () => {
    const start = getCatalogueVersion();
    expect(container.querySelector("#all")?.textContent).toBe(String(start));
    act(() => clearCatalogue());
    act(() => clearCatalogue());
    expect(container.querySelector("#all")?.textContent).toBe(String(start + 2));
    expect(renders).toEqual({ all: 2, live: 2, guide: 2 });
  });

  it("re-renders a screen for a refresh of its own lists only", async () => {
    const before = shown();
    await refreshWithNewData("epg:5", () => Catalogue.epg(LINE, 5));
    expect(renders).toEqual({ all: 1, live: 0, guide: 1 });
    expect(shown().live).toBe(before.live);

    await refreshWithNewData("liveStreams", () => Catalogue.liveStreams(LINE));
    expect(renders).toEqual({ all: 2, live: 1, guide: 1 });
    expect(shown().guide).not.toBe(before.guide);
    expect(shown().live).not.toBe(before.live);
  });

  it("re-renders nobody for a refresh that brought the same data", async () => {
    await act(async () => {
      await Catalogue.liveStreams(LINE);
    });
    vi.setSystemTime(T0 + 10 * MIN);
    await act(async () => {
      await Catalogue.liveStreams(LINE);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(renders).toEqual({ all: 0, live: 0, guide: 0 });
  });
});

describe("subscribeCatalogue", () => {
  it("calls back for the named lists and for clears, until unsubscribed", async () => {
    const heard: string[] = [];
    const stop = subscribeCatalogue([CatalogueList.vodCategories, CatalogueList.vodStreams(7)], () => heard.push("films"));
    const stopGuide = subscribeCatalogue(CatalogueList.epg(9), () => heard.push("guide 9"));
    await refreshWithNewData("vod:7", () => Catalogue.vodStreams(LINE, "7"));
    await refreshWithNewData("vod:8", () => Catalogue.vodStreams(LINE, "8"));
    await refreshWithNewData("epg:9", () => Catalogue.epg(LINE, 9));
    expect(heard).toEqual(["films", "guide 9"]);
    act(() => clearCatalogue());
    expect(heard).toEqual(["films", "guide 9", "films", "guide 9"]);
    stop();
    stopGuide();
    act(() => clearCatalogue());
    expect(heard).toHaveLength(4);
  });

  it("moves the version of the named lists only", async () => {
    const films = getCatalogueVersion(CatalogueList.anyVodStreams);
    const live = getCatalogueVersion([CatalogueList.liveStreams]);
    await refreshWithNewData("vod:all", () => Catalogue.vodStreams(LINE));
    expect(getCatalogueVersion(CatalogueList.anyVodStreams)).toBe(films + 1);
    expect(getCatalogueVersion([CatalogueList.liveStreams])).toBe(live);
  });
});
