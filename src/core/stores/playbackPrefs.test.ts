import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_PREFS,
  fitFor,
  isAnamorphicSd,
  objectFitFor,
  previewDelayMs,
  readPrefs,
  subtitleSizeVh,
  type PlaybackPrefs,
} from "./playbackPrefs";

type Module = typeof import("./playbackPrefs");

// The store reads storage once, when its module loads.
async function loadWith(stored: string | null): Promise<Module> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("playback_prefs", stored);
  vi.resetModules();
  return import("./playbackPrefs");
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("readPrefs", () => {
  const d = DEFAULT_PREFS;
  it.each<[string, unknown, Partial<PlaybackPrefs>]>([
    // Whole value unusable.
    ["nothing stored", undefined, {}],
    ["a text", "fit", {}],
    ["a list", ["fit"], {}],
    ["null", null, {}],
    // Field by field: a bad field falls back alone.
    ["an unknown aspect beside a good subLang", { aspect: "stretch", subLang: "eng" }, { subLang: "eng" }],
    ["every field allowed", { aspect: "zoom", subScale: "large", streamFormat: "m3u8", audioLang: "ara", subLang: "auto", previewRapid: true },
      { aspect: "zoom", subScale: "large", streamFormat: "m3u8", audioLang: "ara", subLang: "auto", previewRapid: true }],
    ["subScale small", { subScale: "small" }, { subScale: "small" }],
    ["subScale in capitals", { subScale: "Small" }, {}],
    ["streamFormat ts", { streamFormat: "ts" }, { streamFormat: "ts" }],
    ["streamFormat mp4", { streamFormat: "mp4" }, {}],
    ["audioLang ron", { audioLang: "ron" }, { audioLang: "ron" }],
    ["audioLang off, which only subtitles allow", { audioLang: "off" }, {}],
    ["audioLang as a two-letter code", { audioLang: "en" }, {}],
    ["subLang off", { subLang: "off" }, { subLang: "off" }],
    ["subLang tur", { subLang: "tur" }, { subLang: "tur" }],
    ["previewRapid as a text", { previewRapid: "true" }, {}],
    ["previewRapid as 1", { previewRapid: 1 }, {}],
    ["an extra field", { extra: 1, aspect: "fill" }, { aspect: "fill" }],
  ])("%s", (_label, raw, changed) => {
    expect(readPrefs(raw)).toEqual({ ...d, ...changed });
  });

  it("defaults to fit, normal, auto, auto, off and no rapid preview", () => {
    expect(DEFAULT_PREFS).toEqual({
      aspect: "fit",
      subScale: "normal",
      streamFormat: "auto",
      audioLang: "auto",
      subLang: "off",
      previewRapid: false,
    });
  });
});

describe("the preferences store", () => {
  it.each<[string, string | null, Partial<PlaybackPrefs>]>([
    ["nothing stored", null, {}],
    ["corrupt JSON", "{aspect:", {}],
    ["a partly bad object", '{"aspect":"stretch","subLang":"eng"}', { subLang: "eng" }],
  ])("loads %s", async (_label, stored, changed) => {
    const m = await loadWith(stored);
    expect(m.getPrefs()).toEqual({ ...DEFAULT_PREFS, ...changed });
  });

  it("merges, stores and notifies once per write, and a reload reads it back", async () => {
    let m = await loadWith(null);
    const listener = vi.fn();
    m.subscribePrefs(listener);
    const before = m.getPrefs();
    m.setPrefs({ aspect: "zoom", previewRapid: true });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(m.getPrefs()).not.toBe(before);
    expect(m.getPrefs()).toEqual({ ...DEFAULT_PREFS, aspect: "zoom", previewRapid: true });

    m = await loadWith(localStorage.getItem("playback_prefs"));
    expect(m.getPrefs()).toEqual({ ...DEFAULT_PREFS, aspect: "zoom", previewRapid: true });
  });

  it("keeps a change in memory when storage is full", async () => {
    const m = await loadWith(null);
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    m.setPrefs({ subScale: "large" });
    expect(m.getPrefs().subScale).toBe("large");
    expect(localStorage.getItem("playback_prefs")).toBeNull();
  });
});

describe("picture and subtitle helpers", () => {
  it.each<[boolean, number]>([
    [true, 350],
    [false, 700],
  ])("previewDelayMs with previewRapid %s is %i", (previewRapid, ms) => {
    expect(previewDelayMs({ ...DEFAULT_PREFS, previewRapid })).toBe(ms);
  });

  it.each<[string, string]>([
    ["fill", "fill"],
    ["zoom", "cover"],
    ["fit", "contain"],
    ["anything else", "contain"],
  ])("objectFitFor %s is %s", (aspect, fit) => {
    expect(objectFitFor(aspect)).toBe(fit);
  });

  it.each<[number, number, boolean]>([
    // Every SD width at both SD heights.
    [720, 576, true], [704, 576, true], [544, 576, true], [528, 576, true], [480, 576, true], [352, 576, true],
    [720, 480, true], [352, 480, true],
    // Just beside.
    [721, 576, false], [720, 577, false], [720, 720, false], [640, 480, false], [1920, 1080, false],
    // Unknown sizes.
    [0, 576, false], [720, 0, false], [0, 0, false],
  ])("isAnamorphicSd(%i, %i) is %s", (w, h, expected) => {
    expect(isAnamorphicSd(w, h)).toBe(expected);
  });

  it.each<[string, number, number, string]>([
    ["zoom", 720, 576, "fill"], // SD is stretched whatever the preference
    ["fit", 352, 480, "fill"],
    ["zoom", 1920, 1080, "cover"],
    ["fit", 1920, 1080, "contain"],
    ["fill", 1280, 720, "fill"],
    ["zoom", 0, 0, "cover"], // size not known yet
  ])("fitFor(%s, %i, %i) is %s", (aspect, w, h, fit) => {
    expect(fitFor(aspect, w, h)).toBe(fit);
  });

  it.each<[string, number]>([
    ["small", 2.6],
    ["normal", 3.6],
    ["large", 5.2],
    ["unknown", 3.6],
  ])("subtitleSizeVh(%s) is %f", (scale, vh) => {
    expect(subtitleSizeVh(scale)).toBe(vh);
  });
});
