// The fixed word classifier behind parental control. It errs towards
// blocking: a false alarm costs one PIN entry, a miss shows adult content.

/** Matched anywhere in the lower-cased name. */
export const ADULT_PHRASES: readonly string[] = [
  "xxx", "porn", "adult", "18+", "+18", "18 +", "erotic", "erotik", "erotique",
  "hardcore", "nsfw", "brazzers", "playboy", "hustler", "pornhub", "onlyfans", "sexy",
  "hentai", "milf", "fetish", "camgirl", "redlight", "red light", "picant",
  "pentru maturi", "solo adultos", "para adultos", "charme", "vivid", "dorcel",
  "marc dorcel", "penthouse", "private gold", "sextreme", "blue hustler", "adulti",
  "adulți", "adultos", "adultes", "erwachsene", "vixen", "naughty",
  // Romanian is still often typed with the older cedilla letters (ş U+015F,
  // ţ U+0163); a name spelled that way must be caught as well.
  "adulţi",
];

/** Matched only as a whole token. */
export const ADULT_TOKENS: ReadonlySet<string> = new Set([
  "sex", "hot", "x", "18", "eros", "prive", "privé", "nuit", "maturi", "rosu", "roșu",
  "roşu",
]);

// "sex" opening a word; \b sees only ASCII word characters, so "Essex" and
// "Unisex" pass while "Sex-Shop" and "SEXTV" do not.
const SEX_AT_WORD_START = /\bsex/;

// Tokens are cut at runs of anything but letters, digits and "+", so "18+"
// stays one token and "18" inside "18-25" stands alone.
const TOKEN_BREAK = /[^\p{L}\p{N}+]+/u;

export function isAdultName(name: unknown): boolean {
  // Names come from panels and from storage; a number or an object is no
  // adult name but must not throw either.
  if (typeof name !== "string") return false;
  // NFC first: a decomposed "ș" or "é" (base letter plus combining mark)
  // would otherwise split its word at the mark.
  const text = name.normalize("NFC").toLowerCase();
  if (ADULT_PHRASES.some((p) => text.includes(p))) return true;
  if (SEX_AT_WORD_START.test(text)) return true;
  return text.split(TOKEN_BREAK).some((t) => ADULT_TOKENS.has(t));
}
