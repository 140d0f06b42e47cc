import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setLang, useI18n, type I18n } from "./index";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;
let renders: Record<string, number>;
let latest: I18n | undefined;

function Probe({ id }: { id: string }) {
  const i18n = useI18n();
  renders[id] = (renders[id] ?? 0) + 1;
  latest = i18n;
  return createElement(
    "p",
    { id },
    [i18n.lang, i18n.locale, i18n.t("back"), i18n.t("season", { n: 3 })].join("|"),
  );
}

const text = (id: string) => container.querySelector(`#${id}`)?.textContent;

beforeEach(() => {
  act(() => setLang("en"));
  renders = {};
  latest = undefined;
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(createElement("div", null, createElement(Probe, { id: "a" }), createElement(Probe, { id: "b" }))));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe("useI18n", () => {
  it("renders with the current language", () => {
    expect(text("a")).toBe("en|en-US|Back|Season 3");
    expect(latest?.langs).toEqual(["en", "ro", "es", "fr", "de"]);
    expect(latest?.names.ro).toBe("Română");
  });

  it.each([
    ["fr", "fr|fr-FR|Retour|Saison 3"],
    ["de", "de|de-DE|Zurück|Staffel 3"],
    ["ro", "ro|ro-RO|Înapoi|Sezonul 3"],
  ])("re-renders every mounted reader when the language becomes %s", (lang, shown) => {
    act(() => setLang(lang));
    expect([text("a"), text("b")]).toEqual([shown, shown]);
  });

  it("switches through its own setLang", () => {
    act(() => latest?.setLang("es"));
    expect(text("b")).toBe("es|es-ES|Atrás|Temporada 3");
  });

  it("does not re-render when the language stays the same", () => {
    const before = { ...renders };
    act(() => setLang("en"));
    act(() => setLang("xx"));
    expect(renders).toEqual(before);
  });

  it("stops listening once unmounted", () => {
    act(() => root.unmount());
    const before = { ...renders };
    act(() => setLang("de"));
    expect(renders).toEqual(before);
    // afterEach unmounts again; give it a live root.
    root = createRoot(container);
  });
});
