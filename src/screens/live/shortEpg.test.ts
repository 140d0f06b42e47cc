import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EpgListing } from "../../core/xtream";

const api = vi.hoisted(() => ({ shortEpg: vi.fn(), epg: vi.fn() }));
vi.mock("../../core/xtream/api", () => ({ XtreamApi: { shortEpg: api.shortEpg } }));
vi.mock("../../core/catalogue", () => ({ Catalogue: { epg: api.epg } }));

const { epgTimeRange, listingTime, loadShortEpg, upcoming } = await import("./shortEpg");

const SESSION = { baseUrl: "http://panel.example.test/", username: "u", password: "p" };
const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

function listing(over: Partial<EpgListing>): EpgListing {
  return { start: "", end: "", title: "", start_timestamp: 0, stop_timestamp: 0, has_archive: 0, ...over };
}

describe("epgTimeRange", () => {
  it.each([
    ["both times", "2024-03-01 20:00:00", "2024-03-01 21:30:00", "20:00 - 21:30"],
    ["without seconds", "2024-03-01 20:00", "2024-03-01 21:30", "20:00 - 21:30"],
    ["a start of 15 characters is too short", "2024-03-01 20:0", "2024-03-01 21:30:00", ""],
    ["a short end leaves its part empty", "2024-03-01 20:00:00", "21:30", "20:00 - "],
    ["empty texts", "", "", ""],
  ])("%s", (_label, start, end, expected) => {
    expect(epgTimeRange(start, end)).toBe(expected);
  });
});

describe("the time of a programme", () => {
  const zone = process.env.TZ;
  beforeEach(() => {
    // A device two hours east of the panel, which writes its texts in UTC.
    process.env.TZ = "Europe/Bucharest";
  });
  afterEach(() => {
    process.env.TZ = zone;
  });

  // 2024-03-01 18:00:00 UTC = 20:00 in Bucharest (UTC+2 in winter)
  const START = Date.UTC(2024, 2, 1, 18, 0, 0) / 1000;

  it.each([
    ["timestamps are shown on the device's clock", { start: "2024-03-01 18:00:00", end: "2024-03-01 19:30:00", start_timestamp: START, stop_timestamp: START + 5400 }, "20:00 - 21:30"],
    ["without timestamps the panel's texts stand", { start: "2024-03-01 18:00:00", end: "2024-03-01 19:30:00" }, "18:00 - 19:30"],
    ["one timestamp missing: the texts", { start: "2024-03-01 18:00:00", end: "2024-03-01 19:30:00", start_timestamp: START }, "18:00 - 19:30"],
    ["no texts and no timestamps: nothing", {}, ""],
  ])("%s", (_label, over, expected) => {
    expect(listingTime(listing(over))).toBe(expected);
  });
});

describe("loading the short guide", () => {
  beforeEach(() => {
    api.shortEpg.mockReset();
    api.epg.mockReset();
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2024-03-01T12:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());
  const NOW = Date.UTC(2024, 2, 1, 12) / 1000;

  it("asks the panel's short guide for ten programmes and decodes the titles", async () => {
    api.shortEpg.mockResolvedValue({ epg_listings: [listing({ title: b64("Știrile serii"), start: "2024-03-01 12:00:00", end: "2024-03-01 13:00:00" })] });
    expect(await loadShortEpg(SESSION, 101)).toEqual([{ time: "12:00 - 13:00", title: "Știrile serii" }]);
    expect(api.shortEpg).toHaveBeenCalledWith(SESSION, 101, 10);
    expect(api.epg).not.toHaveBeenCalled();
  });

  it("falls back to the full table: at most 8 programmes that have not ended", async () => {
    api.shortEpg.mockResolvedValue({ epg_listings: [] });
    const table = Array.from({ length: 14 }, (_, i) =>
      listing({ title: b64(`P${i}`), start_timestamp: NOW + (i - 3) * 3600, stop_timestamp: NOW + (i - 2) * 3600 }),
    );
    api.epg.mockResolvedValue({ epg_listings: table });
    const rows = await loadShortEpg(SESSION, 7);
    expect(api.epg).toHaveBeenCalledWith(SESSION, 7);
    // P0..P2 ended at or before now; P3 is on
    expect(rows.map((r) => r.title)).toEqual(["P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"]);
  });

  it.each([
    ["the short guide fails", () => api.shortEpg.mockRejectedValue(new Error("down"))],
    ["the full table fails", () => (api.shortEpg.mockResolvedValue({ epg_listings: [] }), api.epg.mockRejectedValue(new Error("down")))],
  ])("gives no rows when %s", async (_label, arrange) => {
    arrange();
    expect(await loadShortEpg(SESSION, 1)).toEqual([]);
  });

  it("keeps a programme that ends after now, drops one that ends exactly now", () => {
    expect(upcoming([listing({ stop_timestamp: NOW }), listing({ stop_timestamp: NOW + 1 })], NOW)).toHaveLength(1);
  });
});
