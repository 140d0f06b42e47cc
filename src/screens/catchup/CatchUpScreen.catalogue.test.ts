// The screen over the real catalogue cache, whose panel is the test's: the
// programme tables other screens and earlier visits left in the cache.
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Line } from "../../core/device/lines";
import { setParentalEnabled } from "../../core/parental";
import { setPrefs } from "../../core/stores/playbackPrefs";
import { isPlayerOpen } from "../../player/playerOpenState";
import { mountElement, press, setUpPlayerTest, tearDownPlayerTest, unmountPlayer } from "../../player/testing/playerHarness";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

const SLOT = 1800;
/** Half-hour programmes around the panel's clock; those that have ended are in the archive. */
function table(nowSec: number) {
  const first = Math.floor(nowSec / SLOT) * SLOT - 6 * SLOT;
  const listings = Array.from({ length: 10 }, (_, i) => {
    const start = first + i * SLOT;
    return { title: btoa(`P${i}`), start: "2026-06-12 20:00:00", start_timestamp: start, stop_timestamp: start + SLOT, has_archive: start + SLOT <= nowSec ? 1 : 0 };
  });
  return { epg_listings: listings };
}

vi.mock("../../core/catalogue/xtreamSource", async () => {
  const { normaliseCategories, normaliseLiveStreams } = await import("../../core/xtream");
  const none = () => Promise.resolve([]);
  return {
    xtreamSource: {
      liveCategories: () => Promise.resolve(normaliseCategories([{ category_id: "1", category_name: "Știri" }])),
      liveStreams: () => Promise.resolve(normaliseLiveStreams([{ stream_id: 101, name: "Canal 101", category_id: "1", tv_archive: 1 }])),
      vodCategories: none,
      vodStreams: none,
      seriesCategories: none,
      series: none,
      // The panel answers what its clock says now.
      simpleDataTable: () => Promise.resolve(table(Date.now() / 1000)),
    },
  };
});

const { Catalogue, clearCatalogue } = await import("../../core/catalogue");
const { CatchUpScreen } = await import("./CatchUpScreen");

const SESSION = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" };
const LINE: Line = { kind: "xc", session: SESSION, playlist: { id: 1, name: "X", url: "", type: "xc", protected: false } };
const OPENED = Math.floor(new Date(2026, 5, 12, 21, 10).getTime() / 1000);
/** Long enough for two more programmes to end, and for the cache to call a table old. */
const LATER = OPENED + 61 * 60;

const rest = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const newest = () => document.querySelector("[data-replay]")?.getAttribute("data-replay");
const lastEnded = (nowSec: number) => String(Math.floor(nowSec / SLOT) * SLOT - SLOT);

async function visit(): Promise<void> {
  mountElement(createElement(CatchUpScreen, { line: LINE, onBack: () => undefined }));
  await rest(0);
  act(() => document.querySelector<HTMLElement>('[data-sid="101"]')?.focus());
  await rest(1000);
}

beforeEach(() => {
  setUpPlayerTest();
  vi.setSystemTime(OPENED * 1000);
  setParentalEnabled({ enabled: false });
  setPrefs({ previewRapid: false });
  clearCatalogue();
});

afterEach(() => {
  tearDownPlayerTest();
});

describe("a channel whose programme table the cache already holds", () => {
  it.each<[string, () => Promise<void>]>([
    ["from the TV guide", () => Catalogue.epg(SESSION, 101).then(() => undefined)],
    [
      "from an earlier visit",
      async () => {
        await visit();
        unmountPlayer();
      },
    ],
  ])("shows the programmes that aired since it was fetched (%s)", async (_label, earlier) => {
    await earlier();
    vi.setSystemTime(LATER * 1000);
    await visit();
    expect(newest()).toBe(lastEnded(LATER));
  });
});

describe("back from a replay longer than a table stays fresh", () => {
  it("shows what aired meanwhile above, and keeps the focus on the programme replayed", async () => {
    await visit();
    const replayed = document.querySelector<HTMLElement>("[data-replay]")!;
    const start = replayed.getAttribute("data-replay");
    act(() => replayed.focus());
    press("enter");
    await rest(0);
    expect(isPlayerOpen()).toBe(true);
    vi.setSystemTime(LATER * 1000);
    press("back");
    await rest(300);
    expect(newest()).toBe(lastEnded(LATER));
    expect(document.activeElement?.getAttribute("data-replay")).toBe(start);
  });
});
