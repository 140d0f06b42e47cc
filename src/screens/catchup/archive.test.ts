import { afterEach, describe, expect, it } from "vitest";
import { setParentalEnabled, unlockCategory } from "../../core/parental";
import { normaliseCategories, normaliseLiveStreams, type XtreamSession } from "../../core/xtream";
import { FALLBACK_LENGTH_S, archiveChannels, dateText, replayMinutes, replayUrl, replayable, visibleArchive, type ReplayProgramme } from "./archive";

const SESSION: XtreamSession = { baseUrl: "http://panel.example.test:8080/", username: "ana", password: "p/1" };
const TOKEN: XtreamSession = { baseUrl: "http://panel.example.test/", username: "ana", password: "", token: "tkn-1" };
const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

afterEach(() => setParentalEnabled({ enabled: true }));

describe("archive channels", () => {
  const categories = normaliseCategories([
    { category_id: "1", category_name: "Știri" },
    { category_id: "4", category_name: "XXX Adult" },
  ]);
  const streams = normaliseLiveStreams([
    { stream_id: 101, name: "Digi 24", category_id: "1", tv_archive: 1, stream_icon: "/a.png" },
    { stream_id: "102", name: "Antena 3", category_id: "1", tv_archive: "1" },
    { stream_id: 103, name: "Fără arhivă", category_id: "1", tv_archive: 0 },
    { stream_id: 104, name: "Lipsă", category_id: "1" },
    { stream_id: 105, name: "Doi", category_id: "1", tv_archive: "2" },
    { stream_id: 106, name: "Text", category_id: "1", tv_archive: "da" },
    { stream_id: 401, name: "Noapte", category_id: "4", tv_archive: 1 },
    { stream_id: 402, name: "Hustler HD", category_id: "4", tv_archive: 1 },
    { stream_id: 501, name: "Hot Club", category_id: "9", tv_archive: 1 },
    { stream_id: 601, name: "Fără grup", category_id: null, tv_archive: 1 },
  ]);

  it("are the streams whose tv_archive reads as the number 1, in the panel's order", () => {
    const list = archiveChannels(SESSION, categories, streams);
    expect(list.map((c) => c.sid)).toEqual([101, 102, 401, 402, 501, 601]);
    expect(list[0]).toEqual({ sid: 101, name: "Digi 24", categoryId: "1", categoryName: "Știri", logo: "http://panel.example.test:8080/a.png" });
    // a category the panel does not list is named by its id
    expect(list[4].categoryName).toBe("9");
    expect(list[5]).toMatchObject({ categoryId: "", categoryName: "" });
    expect(archiveChannels(SESSION, categories, streams)).toBe(list);
  });

  it("with parental control on hide blocked categories and adult names, even in an unlocked category", () => {
    const list = archiveChannels(SESSION, categories, streams);
    setParentalEnabled({ enabled: false });
    expect(visibleArchive(list, false).map((c) => c.sid)).toEqual([101, 102, 401, 402, 501, 601]);
    setParentalEnabled({ enabled: true });
    expect(visibleArchive(list, true).map((c) => c.sid)).toEqual([101, 102, 601]);
    // the category opened by its PIN shows its channels, except those whose own name is adult
    unlockCategory("4");
    expect(visibleArchive(list, true).map((c) => c.sid)).toEqual([101, 102, 401, 601]);
  });
});

describe("replayable programmes", () => {
  const NOW = 1_780_000_000;
  const listing = (title: string, start: number | string | undefined, stop: number | string | undefined, archive: number | string = 1, text = "2026-05-28 20:00:00") => ({
    title: b64(title),
    start: text,
    start_timestamp: start,
    stop_timestamp: stop,
    has_archive: archive,
  });

  it("are the archived programmes that have begun, newest first", () => {
    const answer = {
      epg_listings: [
        listing("Vechi", NOW - 7200, NOW - 3600),
        listing("În curs", NOW - 600, NOW + 3000),
        listing("Viitor", NOW + 3000, NOW + 6600),
        listing("Fără arhivă", NOW - 3600, NOW - 600, 0),
        listing("Arhivă text", NOW - 10_800, NOW - 7200, "1"),
        listing("Fără start", undefined, NOW - 100),
        listing("Chiar acum", NOW, NOW + 60),
      ],
    };
    expect(replayable(answer, NOW).map((p) => p.title)).toEqual(["În curs", "Vechi", "Arhivă text"]);
  });

  it.each<[string, unknown[], number]>([
    // a missing or useless stop runs to the next programme, archived or not
    ["stop missing: the next start", [listing("A", NOW - 5400, undefined), listing("B", NOW - 1800, NOW, 0)], NOW - 1800],
    ["stop 0", [listing("A", NOW - 5400, 0), listing("B", NOW - 3600, NOW - 1800)], NOW - 3600],
    ["stop equal to the start", [listing("A", NOW - 5400, NOW - 5400), listing("B", NOW - 3600, NOW - 1800)], NOW - 3600],
    ["the next listed with the same start is skipped", [listing("A", NOW - 5400, 0), listing("A2", NOW - 5400, 0, 0), listing("B", NOW - 4000, NOW)], NOW - 4000],
    ["no later programme: the fallback length", [listing("A", NOW - 5400, undefined)], NOW - 5400 + FALLBACK_LENGTH_S],
    ["a stop of its own", [listing("A", NOW - 5400, NOW - 3000), listing("B", NOW - 1800, NOW)], NOW - 3000],
  ])("end of a programme: %s", (_label, listings, stop) => {
    const a = replayable({ epg_listings: listings }, NOW).find((p) => p.title === "A");
    expect(a?.stop).toBe(stop);
  });

  it.each([null, [], { epg_listings: {} }, "x"])("none for the answer %j", (answer) => {
    expect(replayable(answer, NOW)).toEqual([]);
  });
});

describe("the replay address", () => {
  const p = (start: number, stop: number, startText = "2026-05-28 20:00:00"): ReplayProgramme => ({ start, stop, startText, title: "Jurnal" });

  it.each<[string, ReplayProgramme, string]>([
    ["90 minutes", p(0, 5400), "90"],
    ["one minute and a half rounds to 2", p(0, 90), "2"],
    ["24 seconds plays one minute", p(0, 24), "1"],
  ])("%s", (_label, programme, minutes) => {
    expect(replayUrl(SESSION, 101, programme)).toBe(`http://panel.example.test:8080/timeshift/ana/p%2F1/${minutes}/2026-05-28:20-00/101.m3u8`);
  });

  it("is not rounded before the address", () => {
    expect(replayMinutes(p(100, 124))).toBeCloseTo(0.4);
  });

  it.each<[string, XtreamSession, string]>([
    ["a token line", TOKEN, "2026-05-28 20:00:00"],
    ["a start text without date and time", SESSION, "20:00"],
    ["a start text joined by T", SESSION, "2026-05-28T20:00:00"],
  ])("is empty for %s", (_label, session, text) => {
    expect(replayUrl(session, 101, p(0, 3600, text))).toBe("");
  });
});

describe("the date text", () => {
  it("names weekday, day, month and time in the interface's locale", () => {
    const start = new Date(2026, 4, 28, 20, 5).getTime() / 1000;
    const text = dateText(start, "en-US");
    expect(text).toMatch(/Thu/);
    expect(text).toMatch(/28/);
    expect(text).toMatch(/May/);
    expect(text).toMatch(/08:05|20:05/);
    expect(dateText(start, "ro-RO")).toMatch(/mai/);
  });

  it("is empty without a start", () => {
    expect(dateText(0, "en-US")).toBe("");
  });
});
