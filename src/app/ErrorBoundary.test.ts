import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang, translate } from "../core/i18n";
import { ErrorBoundary, FATAL_MESSAGE_CHARS, fatalMessage } from "./ErrorBoundary";
import { mount, type Mounted } from "./testSupport";

let view: Mounted;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  setLang("en");
  view = mount();
  // React reports caught render errors too; keep the output readable.
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  view.unmount();
  consoleError.mockRestore();
});

function Throws({ error }: { error: unknown }): null {
  throw error;
}

function fail(error: unknown): void {
  view.render(createElement(ErrorBoundary, null, createElement(Throws, { error })));
}

const shownMessage = () => view.container.querySelector("[data-fatal-message]")?.textContent;

describe("error boundary", () => {
  it("shows its children while nothing fails", () => {
    view.render(createElement(ErrorBoundary, null, createElement("p", null, "fine")));
    expect(view.container.textContent).toBe("fine");
  });

  it.each([
    [199, 199],
    [200, 200],
    [201, 200],
    [500, 200],
  ])("an error message of %i characters is shown as %i", (length, shown) => {
    fail(new Error("x".repeat(length)));
    expect(shownMessage()).toBe("x".repeat(shown));
  });

  it.each([
    ["an Error without message", new Error(""), "Error"],
    ["a thrown text", "plain text", "plain text"],
    ["a thrown number", 42, "42"],
    ["null", null, "null"],
    ["an object without toString", Object.create(null) as object, "[object Object]"],
    ["an object with a message", { message: "from a plain object" }, "from a plain object"],
  ])("%s is shown as text", (_, error, text) => {
    fail(error);
    expect(shownMessage()).toBe(text);
  });

  it("cuts between characters, not inside one", () => {
    expect(fatalMessage(new Error("a" + "😀".repeat(FATAL_MESSAGE_CHARS)))).toBe("a" + "😀".repeat(FATAL_MESSAGE_CHARS - 1));
  });

  it("logs [fatal] with the error and the component stack, and offers a focused restart", () => {
    const error = new Error("boom");
    const reload = vi.fn();
    const location = window.location;
    Object.defineProperty(window, "location", { configurable: true, value: { ...location, reload } });
    try {
      fail(error);
      const fatal = consoleError.mock.calls.find((c) => c[0] === "[fatal]");
      expect(fatal?.[1]).toBe(error);
      expect(String(fatal?.[2])).toContain("Throws");

      const alert = view.container.querySelector("[role=alert]") as HTMLElement;
      expect(alert.querySelector("h1")?.textContent).toBe("Something went wrong");
      expect(alert.textContent).toContain("The app hit an unexpected error. Restart it to continue.");
      expect(document.activeElement?.textContent).toBe("Restart app");
      act(() => (document.activeElement as HTMLElement).click());
      expect(reload).toHaveBeenCalledTimes(1);
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: location });
    }
  });

  it("uses the current interface language", () => {
    setLang("de");
    fail(new Error("x"));
    expect(view.container.querySelector("h1")?.textContent).toBe(translate("de", "fatal_title"));
    expect(translate("de", "fatal_title")).not.toBe(translate("en", "fatal_title"));
  });
});
