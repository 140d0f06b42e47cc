import { describe, expect, it } from "vitest";
import { DEFAULT_PIN } from "../net/constants";
import { LANGUAGES, LANGUAGE_LOCALES, LANGUAGE_NAMES, TEXTS, translate, type Lang } from "./index";

const english: Readonly<Record<string, string>> = TEXTS.en;
const OTHERS = LANGUAGES.filter((l) => l !== "en");

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();
}

describe("language list", () => {
  it("lists the five ids in Settings order, each named in itself with its locale", () => {
    expect(LANGUAGES.map((l) => [l, LANGUAGE_NAMES[l], LANGUAGE_LOCALES[l]])).toEqual([
      ["en", "English", "en-US"],
      ["ro", "Română", "ro-RO"],
      ["es", "Español", "es-ES"],
      ["fr", "Français", "fr-FR"],
      ["de", "Deutsch", "de-DE"],
    ]);
  });
});

describe("English reference table", () => {
  it("holds the 191 keys of the message catalogue", () => {
    expect(Object.keys(english)).toHaveLength(191);
  });

  it("uses lower-case ASCII words joined by underscores as keys", () => {
    const bad = Object.keys(english).filter((k) => !/^[a-z0-9]+(_[a-z0-9]+)*$/.test(k));
    expect(bad).toEqual([]);
  });

  it.each([
    ["loading", "Loading…"],
    ["up_to_date", "You're up to date"],
    ["scroll_more", "{shown} of {total} — scroll for more"],
    ["no_favorites", "No favorites yet — mark channels with ☆ in Live."],
    ["err_panel_http", "Your provider’s server returned an error. Try again in a moment."],
    ["playlist_locked", "“{name}” is protected. Enter its PIN to open it."],
    ["a11y_continue_item", "{name}, {percent} percent watched"],
  ])("keeps %s with its typographic marks", (key, text) => {
    expect(english[key]).toBe(text);
  });
});

describe.each(OTHERS)("%s table", (lang) => {
  const table: Readonly<Record<string, string>> = TEXTS[lang];

  it("has exactly the English keys", () => {
    expect(Object.keys(table).sort()).toEqual(Object.keys(english).sort());
  });

  it("carries the same placeholders as English in every text", () => {
    const mismatched = Object.keys(english).filter(
      (k) => placeholders(table[k] ?? "").join() !== placeholders(english[k]).join(),
    );
    expect(mismatched).toEqual([]);
  });

  it("has no empty text and no straight quotes or apostrophes", () => {
    const bad = Object.entries(table).filter(([, v]) => v.trim() === "" || /["']/.test(v));
    expect(bad).toEqual([]);
  });

  it("keeps the product name wherever English has it", () => {
    const names = (t: Readonly<Record<string, string>>) =>
      Object.keys(t).filter((k) => t[k].includes("Velora Player"));
    expect(names(table)).toEqual(names(english));
  });

  it("leaves Live TV and Catch Up in English", () => {
    expect([table.tile_live, table.tile_catchup]).toEqual(["Live TV", "Catch Up"]);
  });
});

describe("language typography", () => {
  it("writes Romanian s and t with the comma below, never the cedilla", () => {
    const bad = Object.values(TEXTS.ro).filter((v) => /[şţŞŢ]/.test(v));
    expect(bad).toEqual([]);
  });

  it("puts a space before French : ; ? and !", () => {
    const bad = Object.values(TEXTS.fr).filter((v) => /[^ ][:;?!]/.test(v));
    expect(bad).toEqual([]);
  });

  it.each<[Lang, string]>([
    ["ro", "„{name}”"],
    ["es", "«{name}»"],
    ["fr", "« {name} »"],
    ["de", "„{name}“"],
  ])("quotes a name the %s way", (lang, quoted) => {
    expect(TEXTS[lang].playlist_locked).toContain(quoted);
  });

  it("opens Spanish questions with ¿", () => {
    const bad = Object.values(TEXTS.es).filter((v) => v.includes("?") && !v.includes("¿"));
    expect(bad).toEqual([]);
  });
});

describe("sample rows", () => {
  it.each<[Lang, string, string]>([
    ["ro", "back", "Înapoi"],
    ["es", "back", "Atrás"],
    ["fr", "back", "Retour"],
    ["de", "back", "Zurück"],
    ["ro", "loading", "Se încarcă…"],
    ["es", "loading", "Cargando…"],
    ["fr", "loading", "Chargement…"],
    ["de", "loading", "Wird geladen…"],
    ["ro", "exit_title", "Ieși din Velora Player?"],
    ["es", "exit_title", "¿Salir de Velora Player?"],
    ["fr", "exit_title", "Quitter Velora Player ?"],
    ["de", "exit_title", "Velora Player beenden?"],
    ["ro", "on", "Pornit"],
    ["es", "on", "Activado"],
    ["fr", "on", "Activé"],
    ["de", "on", "Ein"],
    ["ro", "channel_out_of_range", "Canalul {n} nu există aici — grupa asta are {total} canale."],
    ["es", "channel_out_of_range", "El canal {n} no existe aquí: este grupo tiene {total} canales."],
    ["fr", "channel_out_of_range", "La chaîne {n} n’existe pas ici — ce groupe compte {total} chaînes."],
    ["de", "channel_out_of_range", "Sender {n} gibt es hier nicht — diese Gruppe hat {total} Sender."],
    ["ro", "a11y_pin_digits", "{n} din 4 cifre introduse"],
    ["es", "a11y_pin_digits", "{n} de 4 dígitos introducidos"],
    ["fr", "a11y_pin_digits", "{n} chiffres sur 4 saisis"],
    ["de", "a11y_pin_digits", "{n} von 4 Ziffern eingegeben"],
  ])("%s %s", (lang, key, text) => {
    expect(translate(lang, key as keyof typeof TEXTS.en)).toBe(text);
  });
});

describe("default PIN texts", () => {
  // The parental store's build-time default PIN; these texts must name it.
  it.each(LANGUAGES)("%s names the default PIN in the hint and in the warning", (lang) => {
    expect(TEXTS[lang].pin_default_hint.endsWith(`: ${DEFAULT_PIN}`)).toBe(true);
    expect(TEXTS[lang].pin_still_default).toContain(`(${DEFAULT_PIN})`);
  });
});
