import { afterAll, afterEach, describe, expect, it } from "vitest";
import { translate, type TextKey, type TextParams } from "../../core/i18n";
import { setParentalEnabled, unlockCategory } from "../../core/parental";
import { showAllGroups, toggleHiddenGroup } from "../../core/stores/hiddenGroups";
import { normaliseCategories, normaliseLiveStreams, type XtreamSession } from "../../core/xtream";
import {
  ALL,
  channelsToShow,
  filterButtons,
  fmtTime,
  grownRows,
  guideLists,
  guideProgrammes,
  placeProgramme,
  rulerMarks,
  windowStart,
} from "./guideModel";

// Local times below are written and read in a whole-hour zone (set before
// the tables are built).
const zone = process.env.TZ;
process.env.TZ = "Europe/Bucharest";
afterAll(() => {
  process.env.TZ = zone;
});

const en = (key: TextKey, params?: TextParams) => translate("en", key, params);
const at = (h: number, m: number, s = 0) => new Date(2026, 5, 12, h, m, s).getTime() / 1000;
const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

describe("the time window", () => {
  it.each<[string, number, string]>([
    ["opened at 20:47", at(20, 47), "20:30"],
    ["opened at 20:30:00", at(20, 30), "20:30"],
    ["opened at 20:29:59", at(20, 29, 59), "20:00"],
    ["a fractional clock", at(20, 47) + 0.75, "20:30"],
  ])("starts at the half hour before: %s", (_label, now, start) => {
    expect(fmtTime(windowStart(now))).toBe(start);
  });

  // The half hour is the clock's on the wall: in a zone offset by :30 or :45
  // from UTC it is not a multiple of 1,800 seconds since the epoch.
  it.each(["Asia/Kathmandu", "Asia/Kolkata", "America/St_Johns", "Australia/Eucla"])("starts at the local half hour in %s", (tz) => {
    process.env.TZ = tz;
    try {
      expect([fmtTime(windowStart(at(20, 47))), fmtTime(windowStart(at(21, 0, 5)))]).toEqual(["20:30", "21:00"]);
    } finally {
      process.env.TZ = "Europe/Bucharest";
    }
  });

  it("labels the ruler every half hour for twelve hours, the last at 08:00", () => {
    const marks = rulerMarks(windowStart(at(20, 47)));
    expect(marks).toHaveLength(24);
    expect(marks.map((m) => m.left).slice(0, 3)).toEqual([0, 180, 360]);
    expect(fmtTime(marks[0].at)).toBe("20:30");
    expect(fmtTime(marks[23].at)).toBe("08:00");
    expect(marks[23].left).toBe(690 * 6);
  });
});

describe("placing a programme in a window starting at 20:30", () => {
  const w = at(20, 30);
  it.each<[string, number, number, { left: number; width: number } | null]>([
    // clamped at the window's start: minutes 0 to 30, 30 × 6 − 2 pixels
    ["20:00–21:00, begun before the window", at(20, 0), at(21, 0), { left: 0, width: 178 }],
    ["21:00–21:45, inside", at(21, 0), at(21, 45), { left: 180, width: 268 }],
    ["20:30–20:31, one minute", at(20, 30), at(20, 31), { left: 0, width: 4 }],
    // clamped at the window's end (minute 720 = 08:30)
    ["08:00–09:00 the next day", at(32, 0), at(33, 0), { left: 690 * 6, width: 178 }],
    ["ending as the window begins", at(19, 30), at(20, 30), null],
    ["starting as the window ends", at(32, 30), at(33, 30), null],
    ["starting after the window", at(33, 0), at(34, 0), null],
    ["shorter than a minute, inside one", at(21, 0, 10), at(21, 0, 50), null],
    ["seconds round down: 21:00:59–21:02:30", at(21, 0, 59), at(21, 2, 30), { left: 180, width: 10 }],
  ])("%s", (_label, start, stop, expected) => {
    const placed = placeProgramme({ start, stop }, w);
    expect(placed && { left: placed.left, width: placed.width }).toEqual(expected);
  });
});

describe("a guide table's programmes", () => {
  it("keeps those with a start and a later stop, earliest first, titles decoded", () => {
    const answer = {
      epg_listings: [
        { title: b64("Jurnal"), start_timestamp: "1700003600", stop_timestamp: "1700007200" },
        { title: b64("Știrile serii"), start_timestamp: 1700000000, stop_timestamp: 1700003600 },
        { title: b64("Fără start"), start_timestamp: 0, stop_timestamp: 1700000000 },
        { title: b64("Lipsă"), stop_timestamp: 1700000000 },
        { title: b64("Invers"), start_timestamp: 1700009000, stop_timestamp: 1700009000 },
        { title: "", start_timestamp: 1700010000, stop_timestamp: 1700011000 },
      ],
    };
    expect(guideProgrammes(answer)).toEqual([
      { start: 1700000000, stop: 1700003600, title: "Știrile serii" },
      { start: 1700003600, stop: 1700007200, title: "Jurnal" },
      { start: 1700010000, stop: 1700011000, title: "" },
    ]);
  });

  it.each([null, [], {}, { epg_listings: null }, "x"])("has none for the answer %j", (answer) => {
    expect(guideProgrammes(answer)).toEqual([]);
  });
});

describe("rows offered", () => {
  it.each<[string, number, number, number, number]>([
    ["a cell well above the end", 40, 31, 500, 40],
    ["the ninth row from the end", 40, 32, 500, 80],
    ["the last row", 40, 39, 500, 80],
    ["near the end of a short list", 40, 35, 45, 45],
    ["all offered already", 45, 44, 45, 45],
  ])("%s", (_label, shown, index, total, expected) => {
    expect(grownRows(shown, index, total)).toBe(expected);
  });
});

describe("filters and channels", () => {
  const session: XtreamSession = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" };
  const key = "http://panel.example.test/|ana";
  const categories = normaliseCategories([
    { category_id: "1", category_name: "Știri" },
    { category_id: "2", category_name: "XXX Adult" },
    { category_id: 3, category_name: "Sport" },
  ]);
  const streams = normaliseLiveStreams([
    { stream_id: 11, name: "Digi 24", category_id: "1", stream_icon: "/l/11.png" },
    { stream_id: 21, name: "Hot TV", category_id: "2" },
    { stream_id: 31, name: "Sport 1", category_id: 3 },
    { stream_id: 41, name: "Fără grup", category_id: null },
    { stream_id: 51, name: "Unlisted", category_id: "9" },
  ]);
  const lists = () => guideLists(session, categories, streams, "m3u8");
  const sids = (filter: string) => channelsToShow(lists(), filter, key).map((c) => c.sid);

  afterEach(() => {
    setParentalEnabled({ enabled: true });
    showAllGroups(key);
  });

  it("builds one channel per stream, with its live address and logo", () => {
    expect(lists().channels[0]).toEqual({ sid: 11, name: "Digi 24", categoryId: "1", url: "http://panel.example.test/live/ana/p/11.m3u8", logo: "http://panel.example.test/l/11.png" });
    expect(lists()).toBe(lists());
  });

  it("shows under all the channels whose category is neither blocked nor hidden", () => {
    setParentalEnabled({ enabled: true });
    expect(sids(ALL)).toEqual([11, 31, 41, 51]);
    setParentalEnabled({ enabled: false });
    expect(channelsToShow(lists(), ALL, key)).toBe(lists().channels);
  });

  // Unlocking holds for the rest of the run, so this comes after the tests that need category 2 locked.
  it("locks adult category names whether parental control is on or off, and leaves blocked ones out", () => {
    setParentalEnabled({ enabled: false });
    expect(filterButtons(categories, key, en)).toEqual([
      { id: "1", label: "Știri", spoken: "Știri" },
      { id: "2", label: "🔒 XXX Adult", spoken: "XXX Adult, locked, PIN required" },
      { id: "3", label: "Sport", spoken: "Sport" },
    ]);
    setParentalEnabled({ enabled: true });
    expect(filterButtons(categories, key, en).map((b) => b.id)).toEqual(["1", "3"]);
    unlockCategory("2");
    expect(filterButtons(categories, key, en).map((b) => b.label)).toEqual(["Știri", "🔒 XXX Adult", "Sport"]);
  });

  it("names each filter as every screen names its category", () => {
    const named = normaliseCategories([
      { category_id: "5", category_name: null },
      { category_id: "6", category_name: "RO: Știri ⚽" },
    ]);
    expect(filterButtons(named, key, en)).toEqual([
      { id: "5", label: "Group 5", spoken: "Group 5" },
      { id: "6", label: "Știri", tag: "RO", spoken: "Știri" },
    ]);
  });

  describe("category ids a panel repeats or shares with the guide's own filter", () => {
    const odd = normaliseCategories([
      { category_id: "all", category_name: "Toate" },
      { category_id: "1", category_name: "Știri" },
      { category_id: "1", category_name: "Știri bis" },
      // first listed harmless, then again under an adult name
      { category_id: "5", category_name: "Sport" },
      { category_id: "5", category_name: "XXX Adult" },
    ]);
    const oddStreams = normaliseLiveStreams([
      { stream_id: 1, name: "A", category_id: "all" },
      { stream_id: 2, name: "B", category_id: "1" },
      { stream_id: 3, name: "C", category_id: "5" },
      { stream_id: 4, name: "D", category_id: "all" },
    ]);
    const oddLists = () => guideLists(session, odd, oddStreams, "m3u8");
    const filterNamed = (label: string) => (label === "All" ? ALL : filterButtons(odd, key, en).find((b) => b.label === label)?.id);

    it("offers one button per id, under the name it was first listed with", () => {
      setParentalEnabled({ enabled: true });
      expect(filterButtons(odd, key, en).map((b) => b.label)).toEqual(["Toate", "Știri", "Sport"]);
      expect(new Set(filterButtons(odd, key, en).map((b) => b.id)).size).toBe(3);
    });

    it.each<[string, number[]]>([
      // the guide's own: every channel, the category first named Sport included
      ["All", [1, 2, 3, 4]],
      // the panel's category "all" is a category like any other
      ["Toate", [1, 4]],
      ["Știri", [2]],
      ["Sport", [3]],
    ])("the filter %s shows %j", (label, expected) => {
      setParentalEnabled({ enabled: true });
      const filter = filterNamed(label);
      expect(filter).toBeDefined();
      expect(channelsToShow(oddLists(), filter!, key).map((c) => c.sid)).toEqual(expected);
    });
  });

  it("leaves hidden groups out of the buttons and of all channels", () => {
    setParentalEnabled({ enabled: false });
    toggleHiddenGroup(key, "3");
    expect(filterButtons(categories, key, en).map((b) => b.id)).toEqual(["1", "2"]);
    expect(sids(ALL)).toEqual([11, 21, 41, 51]);
    // a category chosen shows all of its own
    expect(sids("3")).toEqual([31]);
  });
});
