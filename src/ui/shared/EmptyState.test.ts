import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { EmptyState, type EmptyStateProps } from "./EmptyState";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function show(props: EmptyStateProps): HTMLElement {
  act(() => root.render(createElement(EmptyState, props)));
  return container.firstElementChild as HTMLElement;
}

describe("EmptyState", () => {
  it.each<[string, EmptyStateProps, { role: string; icon: string; iconColor: string; opacity: string; titleColor: string }]>([
    [
      "neutral by default",
      { title: "No channels" },
      { role: "status", icon: "empty", iconColor: "var(--muted)", opacity: "0.55", titleColor: "var(--text)" },
    ],
    [
      "an error",
      { title: "Stream error", tone: "error", icon: "alert" },
      { role: "alert", icon: "alert", iconColor: "var(--danger)", opacity: "0.9", titleColor: "var(--danger)" },
    ],
  ])("draws %s", (_label, props, want) => {
    const view = show(props);
    expect(view.getAttribute("role")).toBe(want.role);
    const svg = view.querySelector("svg") as SVGElement;
    expect([svg.getAttribute("data-icon"), svg.getAttribute("width"), svg.getAttribute("height")]).toEqual([want.icon, "84", "84"]);
    const tint = svg.parentElement as HTMLElement;
    expect([tint.style.color, tint.style.opacity]).toEqual([want.iconColor, want.opacity]);
    const title = view.children[1] as HTMLElement;
    expect(title.textContent).toBe(props.title);
    expect(title.style.color).toBe(want.titleColor);
    expect(view.style.maxWidth).toBe("640px");
  });

  it.each([
    ["a hint", "Pick another group", 1],
    ["an empty hint", "", 0],
    ["no hint", undefined, 0],
  ])("shows %s below the title", (_label, hint, lines) => {
    const view = show({ title: "No results", hint });
    const hints = [...view.querySelectorAll(".muted")];
    expect(hints.map((h) => h.textContent)).toEqual(lines ? [hint] : []);
  });

  it("keeps its children, such as a retry button, last", () => {
    const view = show({
      title: "Stream error",
      tone: "error",
      hint: "No connection",
      children: createElement("button", { "data-sn": "" }, "Back"),
    });
    expect(view.lastElementChild?.outerHTML).toBe('<button data-sn="">Back</button>');
    expect([...view.children].map((c) => c.textContent)).toEqual(["", "Stream error", "No connection", "Back"]);
  });
});
