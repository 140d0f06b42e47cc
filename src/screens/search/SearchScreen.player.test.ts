import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Line } from "../../core/device/lines";
import { advance, mountElement, press, setUpPlayerTest, tearDownPlayerTest } from "../../player/testing/playerHarness";
import { REFOCUS_STEP_MS, REFOCUS_TRIES } from "../../player/usePlayerHost";
import { RESULT_ROW_PX, SEARCH_FOCUS_MS, SearchScreen } from "./SearchScreen";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

// The search with the real player in its place: the list draws only the
// rows near its view, so a result far down is not there when the screen
// draws itself again after the player.
const CHANNELS = 60;
const URL_BASE = "http://lists.example.test";
const playlist = ["#EXTM3U", ...Array.from({ length: CHANNELS }, (_, i) => [`#EXTINF:-1,News ${i + 1}`, `${URL_BASE}/live/${i + 1}.ts`]).flat()].join("\n");
const line: Line = { kind: "m3u", url: `${URL_BASE}/news.m3u`, playlist: { id: 1, name: "L", url: `${URL_BASE}/news.m3u`, type: "m3u", protected: false } };

beforeEach(() => {
  setUpPlayerTest();
  const bytes = new TextEncoder().encode(playlist);
  vi.stubGlobal("fetch", async () => ({ ok: true, status: 200, headers: new Headers(), arrayBuffer: async () => bytes.buffer }));
});

afterEach(() => {
  tearDownPlayerTest();
  vi.unstubAllGlobals();
});

async function searchNews(): Promise<HTMLElement> {
  const container = mountElement(createElement(SearchScreen, { line, onBack: vi.fn() }));
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(0));
  for (const k of ["N", "E", "W", "S"]) act(() => container.querySelector<HTMLElement>(`[data-kb-key="${k}"]`)?.click());
  advance(350 + SEARCH_FOCUS_MS);
  return container;
}

const resultRow = (container: HTMLElement, index: number) => container.querySelector<HTMLElement>(`[data-result][data-index="${index}"]`);

describe("the focus after the player", () => {
  it.each([
    // index of the opened result
    ["the first screenful", 2],
    ["far down the list", 47],
  ])("comes back to the result opened from %s", async (_label, index) => {
    const container = await searchNews();
    const list = container.querySelector<HTMLElement>("[data-list=results]")!;
    act(() => {
      list.scrollTop = index * RESULT_ROW_PX;
      list.dispatchEvent(new Event("scroll"));
    });
    const opened = resultRow(container, index)!;
    const label = opened.getAttribute("aria-label");
    opened.focus();
    press("enter");
    expect(container.querySelector("[data-player]")).not.toBeNull();

    press("back");
    advance(REFOCUS_STEP_MS * REFOCUS_TRIES + SEARCH_FOCUS_MS);
    expect(container.querySelector("[data-player]")).toBeNull();
    const focused = document.activeElement;
    expect(focused?.getAttribute("aria-label") ?? focused?.textContent).toBe(label);
  });
});
