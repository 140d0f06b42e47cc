import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { parseM3u } from "../m3u";
import { CORPUS_DIR } from "../../testing/corpus";
import { cleanName, splitNameTag } from "./cleanName";

// Every channel, title and group name of the real panel answers and
// playlists used below, so that rows marked as real can be checked as such.
function corpusNames(): Set<string> {
  const names = new Set<string>();
  const walk = (v: unknown): void => {
    if (Array.isArray(v)) v.forEach(walk);
    else if (typeof v === "object" && v !== null) {
      for (const [k, x] of Object.entries(v)) {
        if ((k === "name" || k === "category_name") && typeof x === "string") names.add(x);
        else walk(x);
      }
    }
  };
  for (const file of [
    "tellytv-go.xtream-codes.hellraiser.get_live_streams.json",
    "tellytv-go.xtream-codes.hellraiser.get_live_categories.json",
    "tellytv-go.xtream-codes.iris.get_live_categories.json",
    "tellytv-go.xtream-codes.tnt.get_vod_streams.json",
  ]) {
    walk(JSON.parse(readFileSync(join(CORPUS_DIR, "xtream", file), "utf8")));
  }
  for (const file of ["free-tv.playlist.m3u8", "ipytv.iptv-org.m3u", "iptv-playlist-parser.base.m3u"]) {
    for (const e of parseM3u(readFileSync(join(CORPUS_DIR, "m3u", file), "utf8"))) {
      names.add(e.name);
      if (e.group) names.add(e.group);
    }
  }
  return names;
}

// [raw name, shown]
const REAL_CLEAN: [string, string][] = [
  // leading country codes stay in channel names
  ["RO: ANTENA 3", "RO: ANTENA 3"],
  ["RO:  DOLCE SPORT 1", "RO: DOLCE SPORT 1"], // double space
  ["DE | Sky Germany Sport 3 HD", "DE Sky Germany Sport 3 HD"],
  ["DE: *Sky Sport 1 HD", "DE: Sky Sport 1 HD"],
  // quality tags and inner punctuation are kept
  ["3PM | Le Sports FHD 1", "3PM Le Sports FHD 1"],
  ["2012 (4K)", "2012 (4K)"],
  ["RO : MegaMax-HD", "RO : MegaMax-HD"],
  ["UK VIP HD/FHD", "UK VIP HD/FHD"],
  // enclosed letters (U+24BC, U+24CE) go, diacritics stay
  ["TVR Iași Ⓖ", "TVR Iași"],
  ["TVR Tîrgu-Mureș Ⓖ", "TVR Tîrgu-Mureș"],
  ["Euronews România Ⓨ", "Euronews România"],
  ["Bălţi TV", "Bălţi TV"],
  ["日本 / Japan", "日本 / Japan"],
  // banners of stars and equals signs
  ["=>(★ TURKİYE ★)<=", ">( TURKİYE )<"],
  ["=======>   Belgium   <=======", "> Belgium <"],
];

const MADE_CLEAN: [string, string][] = [
  // superscript letters
  ["Pro TV ᴴᴰ", "Pro TV HD"],
  ["Digi Sport 1 ᶠᴴᴰ", "Digi Sport 1 FHD"],
  ["ᴬᴮᶜᴰᴱᶠᴳᴴᴵᴶᴷᴸᴹᴺᴼᴾᴿˢᵀᵁⱽᵂˣʸᶻ", "ABCDEFGHIJKLMNOPRSTUVWXYZ"],
  // symbols, bars and stars
  ["★★ SPORT | HD ★★", "SPORT HD"],
  ["|UK| Sky Sports 1 ᴴᴰ", "UK Sky Sports 1 HD"],
  ["• RO • Digi 24 •", "RO Digi 24"],
  ["Kanal_D ~~ ++ HD", "Kanal D HD"],
  ["→ Kanal D ←", "Kanal D"], // U+2192, U+2190
  ["■ Film Now", "Film Now"], // U+25A0, first of the shapes
  ["▟ Film Now", "▟ Film Now"], // U+259F, just below them
  ["➿ Loop", "Loop"], // U+27BF, last dingbat
  ["⟀ Loop", "⟀ Loop"], // U+27C0, just above
  ["A ∀ B", "A ∀ B"], // U+2200, between the arrow and technical ranges
  // emoji: outside the BMP, variation selectors, keycaps
  ["🇷🇴 Pro TV HD", "Pro TV HD"],
  ["⚽️ Digi Sport 1", "Digi Sport 1"],
  ["1️⃣ TVR 1", "1 TVR 1"],
  ["🎬 Filme: Acțiune 🎬", "Filme: Acțiune"],
  // edges
  ["-- Știri --", "Știri"],
  ["  .:Pro Cinema:.  ", "Pro Cinema"],
  ["Tab\tkept", "Tab\tkept"], // a single white-space character is not a run
  // nothing left: shown as it came, trimmed
  ["|| ==", "|| =="],
  ["🔥🔥", "🔥🔥"],
  [" ★ ", "★"],
  ["", ""],
  ["   ", ""],
];

describe("cleanName", () => {
  it.each(REAL_CLEAN)("shows the real name %j as %j", (raw, shown) => {
    expect(cleanName(raw)).toBe(shown);
  });

  it.each(MADE_CLEAN)("shows %j as %j", (raw, shown) => {
    expect(cleanName(raw)).toBe(shown);
  });
});

// [raw group name, label, tag]
const REAL_SPLIT: [string, string, string?][] = [
  ["RO: ANTENA 3", "ANTENA 3", "RO"],
  ["RO:  DOLCE SPORT 1", "DOLCE SPORT 1", "RO"],
  ["RO : MegaMax-HD", "MegaMax-HD", "RO"],
  ["DE | Sky Germany Sport 3 HD", "Sky Germany Sport 3 HD", "DE"],
  ["AL : Action", "Action", "AL"],
  ["IN: &TV HD", "&TV HD", "IN"],
  ["UK ASIAN", "ASIAN", "UK"],
  // not a tag, or no separator after two letters
  ["AF: AFRICA 24", "AF: AFRICA 24"],
  ["EX-YU: Sport Klub 1", "EX-YU: Sport Klub 1"],
  ["USA", "USA"],
  ["UK", "UK"], // a tag with nothing after it
  ["24/7 SERIES UK", "24/7 SERIES UK"],
  ["România TV Ⓖ", "România TV"],
];

const MADE_SPLIT: [string, string, string?][] = [
  ["RO: Pro TV", "Pro TV", "RO"],
  ["RO-Pro TV", "Pro TV", "RO"],
  ["ro. Pro TV", "Pro TV", "RO"],
  ["|UK| Sky Sports", "Sky Sports", "UK"],
  ["🇷🇴 RO | Știri", "Știri", "RO"],
  ["ᴿᴼ: Filme", "Filme", "RO"],
  ["ROMANIA", "ROMANIA"],
  ["XY: News", "XY: News"],
  ["RO:", "RO"],
  ["RO: ★", "RO"],
  ["Ro", "Ro"],
  ["ÎN: Direct", "ÎN: Direct"], // not ASCII letters
  ["|| ==", "|| =="],
  ["", ""],
];

describe("splitNameTag", () => {
  it.each([...REAL_SPLIT, ...MADE_SPLIT])("splits %j into %j and tag %j", (raw, label, tag) => {
    expect(splitNameTag(raw)).toEqual(tag ? { tag, label } : { label });
  });
});

describe("the real rows", () => {
  it("come from the shared corpus", () => {
    const names = corpusNames();
    const missing = [...REAL_CLEAN, ...REAL_SPLIT].map(([raw]) => raw).filter((raw) => !names.has(raw));
    expect(missing).toEqual([]);
  });
});
