// What the selection's moves draw on the Live TV screen: the real screen on
// the test DOM over an M3U line, with React's own record of each commit.
import { drawnDuring, type Drawn } from "./testing/renderLog";
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { giveViewHeight } from "../../app/testSupport";
import type { Line } from "../../core/device/lines";
import { setPrefs } from "../../core/stores/playbackPrefs";
import { currentStreamUrl } from "../../player/surface";
import { advance, mountElement, setUpPlayerTest, tearDownPlayerTest } from "../../player/testing/playerHarness";
import { CHANNEL_ROW_PX } from "./ChannelColumn";
import { resetFavouritesForTests } from "./liveFavourites";
import { LIVE_FOCUS_MS, LiveTvScreen } from "./LiveTvScreen";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

let lineNo = 0;

/** An M3U line of one group, News, of `count` channels named Ch 1, Ch 2, … */
async function showNews(count: number): Promise<void> {
  const lines = ["#EXTM3U"];
  for (let i = 1; i <= count; i++) lines.push(`#EXTINF:-1 group-title="News",Ch ${i}`, `http://s.example.test/${i}.ts`);
  vi.stubGlobal("fetch", () => Promise.resolve(new Response(lines.join("\n") + "\n", { status: 200 })));
  lineNo += 1;
  const url = `http://lists.example.test/drawing-${lineNo}.m3u`;
  const line: Line = { kind: "m3u", url, playlist: { id: 1000 + lineNo, name: "M", url, type: "m3u", protected: false } };
  mountElement(createElement(LiveTvScreen, { line, onBack: () => undefined, onNavigate: () => undefined }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  advance(LIVE_FOCUS_MS);
}

const channelList = () => document.querySelector<HTMLElement>('[data-list="channels"]');
const row = (index: number) => document.querySelector<HTMLElement>(`[data-list="channels"] [data-index="${index}"]`);
const selectedRows = () => [...document.querySelectorAll('[data-list="channels"] [aria-selected="true"]')].map((r) => r.getAttribute("data-index"));
const focusRow = (index: number) => act(() => row(index)?.focus());
const nameOf = (d: Drawn) => (d.name === "ChannelRow" ? `ChannelRow ${String(d.props.index)}` : d.name);

function scrollChannelsTo(firstRow: number): void {
  act(() => {
    const box = channelList();
    if (!box) throw new Error("no channel list");
    box.scrollTop = firstRow * CHANNEL_ROW_PX;
    box.dispatchEvent(new Event("scroll"));
  });
}

// Rows are not laid out on the test DOM: the lists get a view's height.
let restoreViewHeight = () => {};

beforeEach(() => {
  setUpPlayerTest();
  restoreViewHeight = giveViewHeight("data-list", 620);
  localStorage.clear();
  resetFavouritesForTests();
  setPrefs({ previewRapid: false });
});

afterEach(() => {
  tearDownPlayerTest();
  restoreViewHeight();
  vi.unstubAllGlobals();
});

describe("the selection following the focus", () => {
  it.each<[string, () => void, () => void, string[]]>([
    // label, what came before, the move, what drew on its own
    ["a focus move draws the row that lost it, the row that gained it and the preview column", () => undefined, () => focusRow(3), ["ChannelRow 2", "ChannelRow 3", "PreviewColumn"]],
    ["the preview, once the selection rested, draws the preview column alone", () => focusRow(3), () => advance(700), ["PreviewColumn"]],
  ])("%s", async (_label, before, move, drawnOnTheirOwn) => {
    await showNews(30);
    focusRow(2);
    advance(1000);
    expect(currentStreamUrl()).toMatch(/\/3\.ts$/);
    before();

    const drawn = drawnDuring(move);
    expect(drawn.filter((d) => d.origin).map(nameOf).sort()).toEqual(drawnOnTheirOwn);
    // nothing else of the screen (body, columns, list, top bar) drew
    expect(drawn.map(nameOf).filter((n) => !/^(ChannelRow|PreviewColumn|PreviewPane)/.test(n))).toEqual([]);
    expect(selectedRows()).toEqual(["3"]);
    expect(document.querySelector("[data-selected-label]")?.textContent).toBe("Ch 4");
  });

  it.each<[string, () => void]>([
    ["on it", () => undefined],
    ["on the group column", () => act(() => document.querySelector<HTMLElement>('[data-list="groups"] [aria-selected="true"]')?.focus())],
  ])("keeps the selected row drawn while the list scrolls away from it and back, with the focus %s", async (_label, moveFocus) => {
    await showNews(200);
    focusRow(1);
    moveFocus();
    const focused = document.activeElement;
    for (const firstRow of [60, 0, 40]) {
      scrollChannelsTo(firstRow);
      expect(row(firstRow + 2)).not.toBeNull();
      expect(selectedRows()).toEqual(["1"]);
      expect(document.activeElement).toBe(focused);
    }
  });
});
