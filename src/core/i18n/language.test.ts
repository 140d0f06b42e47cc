import { afterEach, describe, expect, it, vi } from "vitest";

// The language is settled when the module loads, so every case loads a fresh
// copy against the storage and browser preferences it describes.
type I18nModule = typeof import("./index");

const KEY = "velora_lang";

interface Start {
  stored?: string | null;
  languages?: readonly string[];
  language?: string;
  noNavigator?: boolean;
  keepStorage?: boolean;
}

async function start(s: Start): Promise<I18nModule> {
  if (!s.keepStorage) localStorage.clear();
  if (s.stored != null) localStorage.setItem(KEY, s.stored);
  vi.stubGlobal("navigator", s.noNavigator ? undefined : { languages: s.languages, language: s.language });
  vi.resetModules();
  return import("./index");
}

const brokenStorage = {
  getItem(): string | null {
    throw new Error("storage disabled");
  },
  setItem(): void {
    throw new Error("storage full");
  },
};

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("initial language", () => {
  it.each<[string, Start, string]>([
    // a stored id wins over the device
    ["stored ro", { stored: "ro", languages: ["de-DE"] }, "ro"],
    ["stored de", { stored: "de", languages: ["fr"] }, "de"],
    // stored values that are not one of the five ids are ignored
    ["stored pt", { stored: "pt", languages: ["fr-FR"] }, "fr"],
    ["stored empty", { stored: "", languages: ["es"] }, "es"],
    ["stored RO", { stored: "RO", languages: ["de"] }, "de"],
    ["stored ' ro'", { stored: " ro", languages: ["de"] }, "de"],
    ["stored JSON text", { stored: '"ro"', languages: ["de"] }, "de"],
    ["stored ro-RO", { stored: "ro-RO", languages: [] }, "en"],
    ["stored __proto__", { stored: "__proto__", languages: ["fr"] }, "fr"],
    // the first preferred language among the five decides
    ["pt-BR then de-AT", { languages: ["pt-BR", "de-AT"] }, "de"],
    ["FR-ca", { languages: ["FR-ca"] }, "fr"],
    ["bare es", { languages: ["es"] }, "es"],
    ["one letter, then ro", { languages: ["r", "ro"] }, "ro"],
    ["a name starting with de", { languages: ["deutsch"] }, "de"],
    ["none of the five", { languages: ["pt-BR", "it-IT", "ja"] }, "en"],
    ["an empty list", { languages: [] }, "en"],
    // without a list, the single navigator.language
    ["no list, es-MX", { language: "es-MX" }, "es"],
    ["no list, no language", {}, "en"],
    ["no navigator", { noNavigator: true }, "en"],
  ])("%s gives %s", async (_label, s, lang) => {
    const i18n = await start(s);
    expect(i18n.currentLanguage()).toBe(lang);
    expect(document.documentElement.lang).toBe(lang);
  });

  it("writes nothing to storage on a first run", async () => {
    await start({ languages: ["fr-FR"] });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("reads unreadable storage as no value and still switches for the run", async () => {
    // A readable store would say "de"; the broken one must read as nothing.
    localStorage.clear();
    localStorage.setItem(KEY, "de");
    vi.stubGlobal("localStorage", brokenStorage);
    const i18n = await start({ languages: ["fr"], keepStorage: true });
    expect(i18n.currentLanguage()).toBe("fr");

    const heard = vi.fn();
    i18n.subscribeLanguage(heard);
    i18n.setLang("de");
    expect(i18n.currentLanguage()).toBe("de");
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("setLang", () => {
  it("keeps the choice across restarts whatever the device prefers", async () => {
    const first = await start({ languages: ["de-DE"] });
    first.setLang("ro");
    expect(localStorage.getItem(KEY)).toBe("ro");
    expect(document.documentElement.lang).toBe("ro");

    const next = await start({ languages: ["de-DE"], keepStorage: true });
    expect(next.currentLanguage()).toBe("ro");
  });

  it("tells every listener once per change and stops after unsubscribing", async () => {
    const i18n = await start({ languages: ["en-US"] });
    const a = vi.fn();
    const b = vi.fn();
    const stopA = i18n.subscribeLanguage(a);
    i18n.subscribeLanguage(b);

    i18n.setLang("fr");
    stopA();
    i18n.setLang("es");

    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
    expect(i18n.currentLanguage()).toBe("es");
  });

  it.each(["en", "pt", "", "EN", "fr-FR", "__proto__"])(
    "ignores %j while English is current: no listener, no write",
    async (id) => {
      const i18n = await start({ languages: ["en-GB"] });
      const heard = vi.fn();
      i18n.subscribeLanguage(heard);

      i18n.setLang(id);

      expect(i18n.currentLanguage()).toBe("en");
      expect(heard).not.toHaveBeenCalled();
      expect(localStorage.getItem(KEY)).toBeNull();
    },
  );

  it("lets code outside components translate in the language of the moment", async () => {
    const i18n = await start({ languages: ["en"] });
    const before = i18n.translate(i18n.currentLanguage(), "fav_added");
    i18n.setLang("de");
    expect([before, i18n.translate(i18n.currentLanguage(), "fav_added")]).toEqual([
      "Added to favorites",
      "Zu Favoriten hinzugefügt",
    ]);
  });
});
