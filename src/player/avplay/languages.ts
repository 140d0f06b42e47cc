// Language codes and names for the track dialog.

// AVPlay reports the stream's own code, bibliographic or terminological.
const AVPLAY_NAMES: Readonly<Record<string, string>> = {
  ron: "Română",
  rum: "Română",
  rou: "Română",
  eng: "English",
  fra: "Français",
  fre: "Français",
  deu: "Deutsch",
  ger: "Deutsch",
  spa: "Español",
  ita: "Italiano",
  por: "Português",
  rus: "Русский",
  ukr: "Українська",
  hun: "Magyar",
  pol: "Polski",
  tur: "Türkçe",
  ara: "العربية",
  ell: "Ελληνικά",
  gre: "Ελληνικά",
  bul: "Български",
  srp: "Srpski",
  hrv: "Hrvatski",
  ces: "Čeština",
  cze: "Čeština",
  nld: "Nederlands",
  dut: "Nederlands",
  swe: "Svenska",
  nor: "Norsk",
  dan: "Dansk",
  fin: "Suomi",
};

export function avPlayLanguageName(code: string): string {
  return AVPLAY_NAMES[code.toLowerCase()] ?? "";
}

const TWO_TO_THREE: Readonly<Record<string, string>> = {
  ro: "ron",
  en: "eng",
  es: "spa",
  fr: "fra",
  de: "deu",
  it: "ita",
  tr: "tur",
  ar: "ara",
  ja: "jpn",
  ru: "rus",
  hu: "hun",
  pt: "por",
  nl: "nld",
  pl: "pol",
  el: "ell",
  uk: "ukr",
  bg: "bul",
  sr: "srp",
  cs: "ces",
  sk: "slk",
  sv: "swe",
  da: "dan",
  no: "nor",
  fi: "fin",
};

const BIBLIOGRAPHIC: Readonly<Record<string, string>> = {
  ger: "deu",
  fre: "fra",
  rum: "ron",
  dut: "nld",
  gre: "ell",
  cze: "ces",
};

const ELEMENT_NAMES: Readonly<Record<string, string>> = {
  ron: "Română",
  eng: "English",
  spa: "Español",
  fra: "Français",
  deu: "Deutsch",
  ita: "Italiano",
  tur: "Türkçe",
  ara: "العربية",
  jpn: "日本語",
  rus: "Русский",
  hun: "Magyar",
  por: "Português",
  nld: "Nederlands",
  pol: "Polski",
  ell: "Ελληνικά",
  ukr: "Українська",
  bul: "Български",
  srp: "Srpski",
  ces: "Čeština",
  slk: "Slovenčina",
  swe: "Svenska",
  dan: "Dansk",
  nor: "Norsk",
  fin: "Suomi",
};

export const UNDETERMINED = "und";

/** A browser track's language ("en-US", "ger", "EN") as one three-letter code. */
export function normaliseLang(code: unknown): string {
  const trimmed = String(code ?? "").trim().toLowerCase();
  // A region tag alone ("-US") carries no language either.
  const base = trimmed.split(/[-_]/, 1)[0];
  if (base === "") return UNDETERMINED;
  if (base.length === 2) return TWO_TO_THREE[base] ?? base;
  return BIBLIOGRAPHIC[base] ?? base;
}

/** The label the element's track shows: its own, else its language, else its number. */
export function trackLabel(label: unknown, language: unknown, position: number): string {
  const own = String(label ?? "").trim();
  if (own !== "") return own;
  const code = normaliseLang(language);
  if (code !== UNDETERMINED) return ELEMENT_NAMES[code] ?? code.toUpperCase();
  return `#${position + 1}`;
}
