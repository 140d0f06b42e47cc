// Display forms of panel and playlist names. Matching, sorting and parental
// checks keep using the raw names; these are for showing only.

/** Modifier letters that panels use as small capitals ("ᴴᴰ"); there is no Q. */
const SUPERSCRIPTS: Readonly<Record<string, string>> = {
  "\u1D2C": "A",
  "\u1D2E": "B",
  "\u1D9C": "C",
  "\u1D30": "D",
  "\u1D31": "E",
  "\u1DA0": "F",
  "\u1D33": "G",
  "\u1D34": "H",
  "\u1D35": "I",
  "\u1D36": "J",
  "\u1D37": "K",
  "\u1D38": "L",
  "\u1D39": "M",
  "\u1D3A": "N",
  "\u1D3C": "O",
  "\u1D3E": "P",
  "\u1D3F": "R",
  "\u02E2": "S",
  "\u1D40": "T",
  "\u1D41": "U",
  "\u2C7D": "V",
  "\u1D42": "W",
  "\u02E3": "X",
  "\u02B8": "Y",
  "\u1DBB": "Z",
};
const SUPERSCRIPT = new RegExp(`[${Object.keys(SUPERSCRIPTS).join("")}]`, "g");

// Arrows, technical signs, enclosed letters (Ⓖ), shapes, dingbats, variation
// selectors, the keycap mark, and everything outside the BMP (emoji, flags).
const SYMBOL =
  /[\u2190-\u21FF\u2300-\u23FF\u2460-\u24FF\u25A0-\u27BF\u2B00-\u2BFF\uFE00-\uFE0F\u20E3]|[\u{10000}-\u{10FFFF}]/gu;
const SEPARATORS = /[|_~*\u2022=+]+/g;
const SPACES = /\s{2,}/g;
const EDGES = /^[-:.,\s]+|[-:.,\s]+$/g;

/** The country codes that may lead a group name and be shown as a tag. */
export const COUNTRY_TAGS: ReadonlySet<string> = new Set([
  "RO", "MD", "EN", "US", "UK", "GB", "FR", "DE", "AT", "CH", "IT", "ES", "PT", "NL", "BE",
  "PL", "HU", "BG", "GR", "TR", "RU", "UA", "AR", "SE", "NO", "DK", "FI", "IS", "CZ", "SK",
  "RS", "HR", "SI", "AL", "MK", "BA", "ME", "IE", "CA", "AU", "IN", "BR", "MX", "IL",
]);

// Two ASCII letters, a run of separators, then the rest.
const LEADING_TAG = /^([A-Za-z]{2})[\s:.,-]+([\s\S]+)$/;

function strip(trimmed: string): string {
  return trimmed
    .replace(SUPERSCRIPT, (c) => SUPERSCRIPTS[c])
    .replace(SYMBOL, " ")
    .replace(SEPARATORS, " ")
    .replace(SPACES, " ")
    .trim()
    .replace(EDGES, "");
}

/** The name as lists show it; a name that is all decoration stays as it came. */
export function cleanName(name: string): string {
  const trimmed = name.trim();
  if (!trimmed) return "";
  return strip(trimmed) || trimmed;
}

export interface NameTag {
  label: string;
  /** A country code from `COUNTRY_TAGS`, upper case. */
  tag?: string;
}

/** Splits a leading country code ("RO: Pro TV") off a group name. */
export function splitNameTag(name: string): NameTag {
  const trimmed = name.trim();
  if (!trimmed) return { label: "" };
  const cleaned = strip(trimmed);
  if (!cleaned) return { label: trimmed };
  const m = LEADING_TAG.exec(cleaned);
  if (m) {
    const tag = m[1].toUpperCase();
    const label = m[2].trim();
    if (COUNTRY_TAGS.has(tag) && label) return { tag, label };
  }
  return { label: cleaned };
}
