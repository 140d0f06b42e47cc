import { describe, expect, it } from "vitest";
import { normaliseLang, trackLabel } from "./languages";
import type { Track } from "./track";
import { applyPreferredLanguages, listTracks, selectTrack } from "./videoTracks";

interface FakeAudio {
  label: string;
  language: string;
  enabled: boolean;
}
interface FakeText {
  kind: string;
  label: string;
  language: string;
  mode: string;
}

const audio = (language: string, enabled = false, label = ""): FakeAudio => ({ label, language, enabled });
const sub = (language: string, mode = "disabled", label = "", kind = "subtitles"): FakeText => ({ kind, label, language, mode });
const metadata = (): FakeText => sub("", "hidden", "id3", "metadata");

/** A real video element carrying the given track lists, as WebKit exposes them. */
function videoWith(audioTracks: FakeAudio[] | null, textTracks: FakeText[] | null): HTMLVideoElement {
  const video = document.createElement("video");
  Object.defineProperty(video, "audioTracks", { value: audioTracks, configurable: true });
  Object.defineProperty(video, "textTracks", { value: textTracks, configurable: true });
  return video;
}

describe("normaliseLang", () => {
  it.each([
    ["en", "eng"],
    ["EN", "eng"],
    ["en-US", "eng"],
    ["pt_BR", "por"],
    [" eng ", "eng"],
    ["ja", "jpn"],
    ["sk", "slk"],
    ["xx", "xx"], // two letters outside the table
    ["ger", "deu"],
    ["fre", "fra"],
    ["rum", "ron"],
    ["dut", "nld"],
    ["gre", "ell"],
    ["cze", "ces"],
    ["deu", "deu"],
    ["qaa", "qaa"],
    ["e", "e"],
    ["", "und"],
    ["   ", "und"],
    ["-US", "und"],
    [undefined, "und"],
  ])("%j → %j", (code, expected) => {
    expect(normaliseLang(code)).toBe(expected);
  });
});

describe("trackLabel", () => {
  it.each([
    ["  Director's cut  ", "en", 0, "Director's cut"],
    ["", "fr", 0, "Français"],
    ["   ", "ger", 3, "Deutsch"],
    ["", "sk", 0, "Slovenčina"],
    ["", "qaa", 1, "QAA"], // no name known
    ["", "", 0, "#1"],
    ["", "und", 4, "#5"],
  ])("label %j, language %j, position %s → %j", (label, language, position, expected) => {
    expect(trackLabel(label, language, position)).toBe(expected);
  });
});

describe("listTracks", () => {
  it("lists audio from two tracks on, then the subtitles", () => {
    const video = videoWith([audio("en-US", true, "Main"), audio("ger")], [sub("fr", "showing"), sub("")]);
    expect(listTracks(video)).toEqual<Track[]>([
      { index: 0, type: "AUDIO", language: "eng", label: "Main", activa: true },
      { index: 1, type: "AUDIO", language: "deu", label: "Deutsch", activa: false },
      { index: 0, type: "TEXT", language: "fra", label: "Français", activa: true },
      { index: 1, type: "TEXT", language: "und", label: "#2", activa: false },
    ]);
  });

  it("leaves out a single audio track", () => {
    const video = videoWith([audio("en", true)], [sub("ro"), sub("en")]);
    expect(listTracks(video).map((t) => [t.type, t.index, t.language])).toEqual([
      ["TEXT", 0, "ron"],
      ["TEXT", 1, "eng"],
    ]);
  });

  it("numbers the subtitles past a metadata track", () => {
    const video = videoWith(null, [metadata(), sub("ro"), sub("en")]);
    expect(listTracks(video).map((t) => [t.index, t.language])).toEqual([
      [0, "ron"],
      [1, "eng"],
    ]);
  });

  it.each([
    ["no track lists", () => videoWith(null, null)],
    ["empty lists", () => videoWith([], [])],
    [
      "a list that fails",
      () => {
        const video = videoWith(null, null);
        Object.defineProperty(video, "textTracks", {
          get: () => {
            throw new Error("gone");
          },
        });
        return video;
      },
    ],
  ])("%s → nothing", (_label, make) => {
    expect(listTracks(make())).toEqual([]);
  });
});

describe("selectTrack", () => {
  it("enables exactly the chosen audio track", () => {
    const tracks = [audio("en", true), audio("ro"), audio("fr")];
    selectTrack(videoWith(tracks, []), "AUDIO", 1);
    expect(tracks.map((t) => t.enabled)).toEqual([false, true, false]);
  });

  it.each([
    // index among subtitles, modes of [metadata, ro, en]
    [1, ["disabled", "disabled", "showing"]],
    [0, ["disabled", "showing", "disabled"]],
    [-1, ["disabled", "disabled", "disabled"]], // subtitles off
    [2, ["disabled", "disabled", "disabled"]], // just past the list
  ])("TEXT %s → %j", (index, modes) => {
    const tracks = [metadata(), sub("ro", "showing"), sub("en")];
    selectTrack(videoWith(null, tracks), "TEXT", index);
    expect(tracks.map((t) => t.mode)).toEqual(modes);
  });

  it("ignores an element without track lists", () => {
    expect(() => selectTrack(videoWith(null, null), "AUDIO", 0)).not.toThrow();
    expect(() => selectTrack(videoWith(null, null), "TEXT", 0)).not.toThrow();
  });
});

describe("applyPreferredLanguages", () => {
  function element() {
    const a = [audio("en-US", true), audio("ro")];
    const t = [metadata(), sub("fr", "showing"), sub("en"), sub("ron")];
    return { video: videoWith(a, t), a, t };
  }
  const state = ({ a, t }: ReturnType<typeof element>) => [a.map((x) => x.enabled), t.slice(1).map((x) => x.mode)];

  it.each([
    // audio, subtitles, enabled audio, subtitle modes (metadata left out)
    ["ron", "off", [false, true], ["disabled", "disabled", "disabled"]],
    ["eng", "auto", [true, false], ["showing", "disabled", "disabled"]], // auto leaves subtitles alone
    ["rum", "eng", [false, true], ["disabled", "showing", "disabled"]], // both sides normalised
    ["auto", "fre", [true, false], ["showing", "disabled", "disabled"]], // already showing
    ["off", "ro", [true, false], ["disabled", "disabled", "showing"]],
    ["deu", "deu", [true, false], ["showing", "disabled", "disabled"]], // no match: unchanged
  ])("audio %j, subtitles %j", (audioLang, subLang, enabled, modes) => {
    const el = element();
    applyPreferredLanguages(el.video, audioLang, subLang);
    expect(state(el)).toEqual([enabled, modes]);
  });

  it.each(["en", "en-US", "eng"])("preference eng matches a subtitle in %j", (language) => {
    const t = [sub("fr", "showing"), sub(language)];
    applyPreferredLanguages(videoWith(null, t), "auto", "eng");
    expect(t.map((x) => x.mode)).toEqual(["disabled", "showing"]);
  });

  it("leaves a single audio track alone", () => {
    const a = [audio("en", false)];
    applyPreferredLanguages(videoWith(a, []), "eng", "off");
    expect(a[0].enabled).toBe(false);
  });

  it("stops before the subtitles when there are none", () => {
    const t = [metadata()];
    applyPreferredLanguages(videoWith(null, t), "auto", "off");
    expect(t[0].mode).toBe("hidden");
  });
});
