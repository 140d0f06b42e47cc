// @vitest-environment node
// Background refreshes against the fixture panel on loopback: which screens
// hear of them, and that a panel answering the same lists again is told apart
// by the fingerprint of its answers' bodies.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startPanel, type Panel, type PanelRecord } from "../../../tests/fixtures/xtream/server";
import { setExemptHost } from "../guard";
import type { XtreamSession } from "../xtream";
import { CatalogueList, createCatalogueCache, type CatalogueSource } from "./catalogueCache";
import { createKvStore } from "./kvStore";
import { xtreamSource } from "./xtreamSource";

let panel: Panel;
let landed: Promise<unknown>[];
let line: XtreamSession;

// The real client, recording each request so a test can wait for the
// refresh behind a stale answer to land.
const recording: CatalogueSource<XtreamSession> = Object.fromEntries(
  Object.entries(xtreamSource).map(([name, fn]) => [
    name,
    name === "digestOf"
      ? fn
      : (...args: unknown[]) => {
          const pending = (fn as (...a: unknown[]) => Promise<unknown>)(...args);
          landed.push(pending.catch(() => undefined));
          return pending;
        },
  ]),
) as unknown as CatalogueSource<XtreamSession>;

const T0 = Date.UTC(2025, 2, 14, 20, 0, 0);
const MIN = 60_000;

beforeAll(async () => {
  panel = await startPanel();
});

afterAll(() => panel.close());

beforeEach(() => {
  landed = [];
  line = { baseUrl: panel.url, username: "ana", password: panel.password };
  setExemptHost("127.0.0.1");
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
  setExemptHost(null);
});

function startPage() {
  // No IndexedDB here: memory only, as on a page without storage.
  return createCatalogueCache(recording, createKvStore({ factory: () => undefined }));
}

/** Waits until every request made so far has answered and the cache has taken the answers in. */
async function settle(): Promise<void> {
  await Promise.all(landed);
  await new Promise((resolve) => setImmediate(resolve));
}

describe("background refreshes from the panel", () => {
  it("reach the screens that show the refreshed list, and only when its data changed", async () => {
    const page = startPage();
    const heard = { live: 0, guide: 0, films: 0 };
    page.subscribeLists([CatalogueList.liveCategories, CatalogueList.liveStreams], () => (heard.live += 1));
    page.subscribeLists([CatalogueList.anyEpg], () => (heard.guide += 1));
    page.subscribeLists([CatalogueList.vodCategories, CatalogueList.vodStreams()], () => (heard.films += 1));
    const ask = () => Promise.all([page.catalogue.liveCategories(line), page.catalogue.liveStreams(line), page.catalogue.epg(line, 101), page.catalogue.vodStreams(line)]);

    const [cats, streams, guide, films] = await ask();
    await settle();
    expect(heard).toEqual({ live: 0, guide: 0, films: 0 });

    // Ten minutes on, the panel's guide has moved on; nothing else has.
    vi.setSystemTime(T0 + 10 * MIN);
    const shownGuide = (panel.data.epg["101"] ?? []) as PanelRecord[];
    panel.data.epg["101"] = shownGuide.slice(1);
    expect(await ask()).toEqual([cats, streams, guide, films]); // stale answers at once
    await settle();
    expect(heard).toEqual({ live: 0, guide: 1, films: 0 });
    const [cats2, streams2, guide2, films2] = await ask();
    // The lists that came back the same stay the very objects on screen.
    expect(cats2).toBe(cats);
    expect(streams2).toBe(streams);
    expect(films2).toBe(films);
    expect((guide2 as { epg_listings: unknown[] }).epg_listings).toHaveLength(shownGuide.length - 1);

    // Ten minutes later a channel is renamed: the live screen hears of it.
    vi.setSystemTime(T0 + 20 * MIN);
    panel.data.liveStreams = panel.data.liveStreams.map((s, i) => (i === 0 ? { ...s, name: "RO: Digi 24 HD (nou)" } : s));
    await ask();
    await settle();
    expect(heard).toEqual({ live: 1, guide: 1, films: 0 });
    const renamed = (await page.catalogue.liveStreams(line)) as { name: string }[];
    expect(renamed[0].name).toBe("RO: Digi 24 HD (nou)");
    expect(page.getVersion()).toBe(2);
  });
});
