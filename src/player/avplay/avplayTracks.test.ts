import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAvPlay, installFakeAvPlay, streamEntry } from "../testing/fakeAvplay";
import { applyAvPlayLanguages, channelLabel, codecLabel, listAvPlayTracks, selectAvPlayTrack } from "./avplayTracks";
import type { Track } from "./track";

let fake: FakeAvPlay;
let uninstall: () => void;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  fake = new FakeAvPlay();
  fake.state = "PLAYING";
  uninstall = installFakeAvPlay(fake);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

describe("codec and channel labels", () => {
  it.each([
    ["ac-3", "AC-3"],
    ["AC3", "AC-3"],
    ["ec-3", "E-AC-3"],
    ["eac3", "E-AC-3"],
    ["mpeg", "MPEG"],
    ["mp2", "MPEG"],
    ["aac", "AAC"],
    ["MP4A", "AAC"],
    ["dts", "DTS"],
    ["opus", "OPUS"], // unknown: shown as given, in capitals
    ["", ""],
    [undefined, ""],
  ])("fourCC %j → %j", (fourCC, label) => {
    expect(codecLabel(fourCC)).toBe(label);
  });

  it.each([
    [1, "mono"],
    [2, "stereo"],
    ["2", "stereo"], // AVPlay sends numbers as texts
    [6, "5.1"],
    [8, "7.1"],
    [3, "3 ch"],
    [7, "7 ch"],
    [0, ""],
    [-2, ""],
    ["", ""],
    ["many", ""],
    [undefined, ""],
  ])("channels %j → %j", (channels, label) => {
    expect(channelLabel(channels)).toBe(label);
  });
});

describe("listAvPlayTracks", () => {
  it("parses the JSON text of every track and marks the playing ones", () => {
    fake.tracks = [
      streamEntry(0, "VIDEO", { fourCC: "H264", Width: "1920", Height: "1080" }),
      streamEntry(1, "AUDIO", { language: "ger", fourCC: "ac3", channels: "6" }),
      streamEntry(2, "AUDIO", {}),
      streamEntry(3, "TEXT", { language: " eng ", fourCC: "" }),
    ];
    fake.current = [streamEntry(0, "VIDEO", {}), streamEntry(2, "AUDIO", {})];
    expect(listAvPlayTracks()).toEqual<Track[]>([
      { index: 0, type: "VIDEO", language: "", label: "Pista 1 · H264", activa: true },
      { index: 1, type: "AUDIO", language: "ger", label: "Deutsch · AC-3 5.1", activa: false },
      { index: 2, type: "AUDIO", language: "", label: "Pista 3", activa: true },
      { index: 3, type: "TEXT", language: "eng", label: "English", activa: false },
    ]);
  });

  it.each([
    // extra information, label
    [{ language: "ron", fourCC: "aac", channels: 2 }, "Română · AAC stereo"],
    [{ language: "RUM" }, "Română"], // table looked up in lower case
    [{ language: "und", fourCC: "mp4a" }, "Pista 5 · AAC"],
    [{ language: "xyz" }, "xyz"], // unknown code shown as it is
    [{ language: "   " }, "Pista 5"],
    [{ channels: 8 }, "Pista 5 · 7.1"],
    ['{"language": "eng"', "Pista 5"], // unreadable JSON
    ["", "Pista 5"],
  ])("%j → %s", (extra, label) => {
    fake.tracks = [streamEntry(4, "AUDIO", extra)];
    expect(listAvPlayTracks()[0].label).toBe(label);
  });

  it("marks nothing active when the stream information cannot be read", () => {
    fake.tracks = [streamEntry(1, "AUDIO", { language: "eng" })];
    fake.current = [streamEntry(1, "AUDIO", {})];
    fake.failOn("getCurrentStreamInfo");
    expect(listAvPlayTracks()).toEqual([{ index: 1, type: "AUDIO", language: "eng", label: "English", activa: false }]);
  });

  it("is empty without AVPlay, before preparation and when the list fails", () => {
    fake.tracks = [streamEntry(1, "AUDIO", { language: "eng" })];
    fake.state = "IDLE";
    expect(listAvPlayTracks()).toEqual([]);
    fake.state = "PLAYING";
    fake.failOn("getTotalTrackInfo");
    expect(listAvPlayTracks()).toEqual([]);
    uninstall();
    expect(listAvPlayTracks()).toEqual([]);
  });
});

describe("selectAvPlayTrack", () => {
  beforeEach(() => {
    fake.tracks = [streamEntry(1, "AUDIO", { language: "eng" }), streamEntry(2, "AUDIO", { language: "ron" })];
    fake.current = [streamEntry(1, "AUDIO", {})];
  });

  it("selects the track, and the list then shows it active", () => {
    selectAvPlayTrack("AUDIO", 2);
    expect(fake.calls).toContain("setSelectTrack(AUDIO,2)");
    expect(listAvPlayTracks().map((t) => [t.index, t.activa])).toEqual([
      [1, false],
      [2, true],
    ]);
  });

  it("logs a refused selection and changes nothing", () => {
    expect(() => selectAvPlayTrack("AUDIO", 9)).not.toThrow();
    expect(consoleError).toHaveBeenCalledWith("[avplay] setSelectTrack failed", expect.objectContaining({ name: "InvalidValuesError" }));
    expect(listAvPlayTracks().find((t) => t.activa)?.index).toBe(1);
  });
});

describe("applyAvPlayLanguages", () => {
  const track = (index: number, type: string, language: string, activa = false): Track => ({ index, type, language, label: "", activa });
  const TRACKS = [
    track(0, "VIDEO", "", true),
    track(1, "AUDIO", "eng", true),
    track(2, "AUDIO", "ron"),
    track(3, "AUDIO", "ron"),
    track(4, "TEXT", "ron"),
    track(5, "TEXT", "ENG"),
  ];

  const asked = () => fake.calls.filter((c) => c.startsWith("setSelectTrack") || c.startsWith("setSilentSubtitle"));

  it.each([
    // audio, subtitles, calls
    ["ron", "off", ["setSelectTrack(AUDIO,2)", "setSilentSubtitle(true)"]], // first match only
    ["eng", "off", ["setSilentSubtitle(true)"]], // already active
    ["RON", "eng", ["setSelectTrack(AUDIO,2)", "setSilentSubtitle(false)", "setSelectTrack(TEXT,5)"]], // case ignored
    ["auto", "auto", ["setSilentSubtitle(false)", "setSelectTrack(TEXT,4)"]], // auto: the first subtitle
    ["off", "ron", ["setSilentSubtitle(false)", "setSelectTrack(TEXT,4)"]],
    ["", "fra", []],
    ["rum", "en", []], // codes are not normalised here
  ])("audio %j, subtitles %j → %j", (audioLang, subLang, calls) => {
    applyAvPlayLanguages(TRACKS, audioLang, subLang);
    expect(asked()).toEqual(calls);
  });

  it("unmutes an already active subtitle without selecting it again", () => {
    applyAvPlayLanguages([track(4, "TEXT", "ron", true)], "auto", "ron");
    expect(asked()).toEqual(["setSilentSubtitle(false)"]);
  });

  it.each([
    ["off", ["setSilentSubtitle(true)"]],
    ["auto", []],
    ["eng", []],
  ])("without subtitle tracks, %j → %j", (subLang, calls) => {
    applyAvPlayLanguages(TRACKS.filter((t) => t.type !== "TEXT"), "auto", subLang);
    expect(asked()).toEqual(calls);
  });

  it("never throws when the player refuses", () => {
    fake.failOn("setSilentSubtitle");
    fake.failOn("setSelectTrack");
    expect(() => applyAvPlayLanguages(TRACKS, "ron", "eng")).not.toThrow();
    uninstall();
    expect(() => applyAvPlayLanguages(TRACKS, "ron", "off")).not.toThrow();
  });
});
