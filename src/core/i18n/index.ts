import { useMemo, useSyncExternalStore } from "react";
import { de } from "./de";
import { en, type Dictionary, type TextKey } from "./en";
import { es } from "./es";
import { fr } from "./fr";
import { ro } from "./ro";

export type { Dictionary, TextKey };

/** Language ids, in the order the Settings list shows them. */
export const LANGUAGES = ["en", "ro", "es", "fr", "de"] as const;
export type Lang = (typeof LANGUAGES)[number];

/** Each language named in itself, so a user can find their own in any UI language. */
export const LANGUAGE_NAMES: Readonly<Record<Lang, string>> = {
  en: "English",
  ro: "Română",
  es: "Español",
  fr: "Français",
  de: "Deutsch",
};

/** Locale tags for clock, date and programme-time formatting. */
export const LANGUAGE_LOCALES: Readonly<Record<Lang, string>> = {
  en: "en-US",
  ro: "ro-RO",
  es: "es-ES",
  fr: "fr-FR",
  de: "de-DE",
};

export const TEXTS: Readonly<Record<Lang, Dictionary>> = { en, ro, es, fr, de };

/** Placeholder values by name; numbers are written in plain decimal. */
export type TextParams = Readonly<Record<string, string | number>>;

const STORAGE_KEY = "velora_lang";

// Ids and keys arrive as arbitrary strings; own-property checks keep names
// such as "constructor" or "__proto__" from resolving to Object.prototype.
function hasOwn(obj: object, name: string): boolean {
  return Object.prototype.hasOwnProperty.call(obj, name);
}

function isLang(value: unknown): value is Lang {
  return typeof value === "string" && (LANGUAGES as readonly string[]).includes(value);
}

function readStored(): string | null {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

function preferredLanguages(): readonly unknown[] {
  try {
    if (typeof navigator === "undefined" || !navigator) return [];
    return navigator.languages ?? [navigator.language];
  } catch {
    return [];
  }
}

function detectLanguage(): Lang {
  const stored = readStored();
  if (isLang(stored)) return stored;
  for (const entry of preferredLanguages()) {
    if (typeof entry !== "string") continue;
    const id = entry.slice(0, 2).toLowerCase();
    if (isLang(id)) return id;
  }
  return "en";
}

function markRoot(lang: Lang): void {
  try {
    document.documentElement.lang = lang;
  } catch {
    // No document (worker, tests without a DOM): nothing to mark.
  }
}

// Detection is not persisted: until the user picks a language, the page
// follows the device's preference at every start.
let current: Lang = detectLanguage();
markRoot(current);

const listeners = new Set<() => void>();

export function currentLanguage(): Lang {
  return current;
}

export function subscribeLanguage(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function setLang(id: string): void {
  if (!isLang(id) || id === current) return;
  current = id;
  try {
    localStorage.setItem(STORAGE_KEY, id);
  } catch {
    // The choice still holds for this run.
  }
  markRoot(id);
  for (const listener of [...listeners]) listener();
}

function entry(lang: string, key: string): string | undefined {
  if (!hasOwn(TEXTS, lang)) return undefined;
  const table: Readonly<Record<string, string>> = TEXTS[lang as Lang];
  return hasOwn(table, key) ? table[key] : undefined;
}

const PLACEHOLDER = /\{([^{}]*)\}/g;

// One pass over the template: a substituted value is never scanned again, so
// a title that happens to contain "{to}" is shown as written instead of being
// rewritten by a later parameter.
function fill(text: string, params: TextParams): string {
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!hasOwn(params, name)) return whole;
    const value: unknown = params[name];
    return value === undefined || value === null ? whole : String(value);
  });
}

export function translate(lang: string, key: TextKey, params?: TextParams): string {
  const text = entry(lang, key) ?? entry("en", key) ?? key;
  return params ? fill(text, params) : text;
}

export interface I18n {
  t: (key: TextKey, params?: TextParams) => string;
  lang: Lang;
  setLang: (id: string) => void;
  langs: typeof LANGUAGES;
  names: Readonly<Record<Lang, string>>;
  locale: string;
}

export function useI18n(): I18n {
  const lang = useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
  return useMemo(
    () => ({
      t: (key: TextKey, params?: TextParams) => translate(lang, key, params),
      lang,
      setLang,
      langs: LANGUAGES,
      names: LANGUAGE_NAMES,
      locale: LANGUAGE_LOCALES[lang],
    }),
    [lang],
  );
}
