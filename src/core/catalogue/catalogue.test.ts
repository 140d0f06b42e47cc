import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clearCatalogue, getCatalogueVersion, useCatalogueVersion } from "./catalogue";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;
let renders = 0;

function Probe() {
  const version = useCatalogueVersion();
  renders += 1;
  return createElement("p", { id: "v" }, String(version));
}

beforeEach(() => {
  renders = 0;
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(createElement(Probe)));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe("useCatalogueVersion", () => {
  it("re-renders its readers once per clear", () => {
    const start = getCatalogueVersion();
    expect(container.textContent).toBe(String(start));
    act(() => clearCatalogue());
    act(() => clearCatalogue());
    expect(container.textContent).toBe(String(start + 2));
    expect(renders).toBe(3);
  });
});
