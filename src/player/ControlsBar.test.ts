import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../core/i18n";
import type { PlayerState } from "../core/net/windowBus";
import { ControlsBar } from "./ControlsBar";
import { fillPercent, readPlayerState, seekFraction } from "./controlsBarSupport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The two bridge objects of the bar's window as the host would inject them:
// the bus hands "player-state" to the bar and records what the bar sends;
// the external player records the calls and can raise its own events.
function fakeHost() {
  const stateListeners = new Set<(payload: unknown) => void>();
  const mpvListeners = new Set<(event: unknown) => void>();
  const sent: [string, unknown][] = [];
  const shows: boolean[] = [];
  const appNative = {
    available: true,
    isControls: true,
    send: vi.fn((name: string, payload: unknown) => (sent.push([name, payload]), Promise.resolve(null))),
    on: vi.fn((name: string, cb: (payload: unknown) => void) => {
      if (name !== "player-state") return () => undefined;
      stateListeners.add(cb);
      return () => stateListeners.delete(cb);
    }),
    controlsShow: vi.fn((on: boolean) => (shows.push(on), Promise.resolve(true))),
  };
  const mpvNative = {
    available: false,
    seek: vi.fn((_secs: number, _absolute: boolean) => Promise.resolve(true)),
    pause: vi.fn(() => Promise.resolve(true)),
    volume: vi.fn((_value: number) => Promise.resolve(true)),
    onEvent: vi.fn((cb: (event: unknown) => void) => {
      mpvListeners.add(cb);
      return () => mpvListeners.delete(cb);
    }),
  };
  Object.assign(window, { appNative, mpvNative });
  return {
    appNative,
    mpvNative,
    shows,
    stateListeners,
    mpvListeners,
    /** The actions that reached the main window, in order. */
    commands: () => sent.filter(([name]) => name === "player-cmd").map(([, p]) => (p as { action: string }).action),
    state: (payload: unknown) => act(() => stateListeners.forEach((cb) => cb(payload))),
    mpvEvent: (event: unknown) => act(() => mpvListeners.forEach((cb) => cb(event))),
  };
}

type Host = ReturnType<typeof fakeHost>;

const LIVE: PlayerState = {
  active: true,
  live: true,
  title: "Pro TV",
  subtitle: "Știrile Pro TV",
  favorite: false,
  hasPrev: true,
  hasNext: true,
  position: 0,
  duration: 0,
};
const MOVIE: PlayerState = { active: true, live: false, title: "Film", position: 450, duration: 600 };
const CLOSED = { active: false, live: false, title: "" };

let container: HTMLElement;
let root: Root | null;
let host: Host;
const pageErrors: unknown[] = [];
const onPageError = (event: ErrorEvent) => pageErrors.push(event.error ?? event.message);

function mountBar(): void {
  root = createRoot(container);
  act(() => root?.render(createElement(ControlsBar)));
}

function unmountBar(): void {
  act(() => root?.unmount());
  root = null;
}

const bar = () => container.querySelector<HTMLElement>("[data-controls-bar]");
const buttonTexts = () => Array.from(container.querySelectorAll("button"), (b) => b.textContent);
const button = (title: string) => {
  const found = container.querySelector<HTMLButtonElement>(`button[title="${title}"]`);
  if (!found) throw new Error("no button " + title);
  return found;
};
const click = (el: Element, init: MouseEventInit = {}) =>
  act(() => {
    el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ...init }));
  });
const movePointer = (el: Element = bar() ?? container) =>
  act(() => {
    el.dispatchEvent(new PointerEvent("pointermove", { bubbles: true }));
  });
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function seekBar(): HTMLElement | null {
  return container.querySelector<HTMLElement>("[data-seekbar]");
}

/** Gives the seek bar a box, since the test DOM lays nothing out. */
function placeSeekBar(left: number, width: number): HTMLElement {
  const el = seekBar();
  if (!el) throw new Error("no seek bar");
  vi.spyOn(el, "getBoundingClientRect").mockReturnValue({
    left,
    width,
    right: left + width,
    top: 0,
    bottom: 6,
    height: 6,
    x: left,
    y: 0,
    toJSON: () => ({}),
  } as DOMRect);
  return el;
}

function slider(): HTMLInputElement {
  const el = container.querySelector<HTMLInputElement>("input[type=range]");
  if (!el) throw new Error("no slider");
  return el;
}

// React follows the element's own value setter, so a user's drag is
// simulated by the native setter followed by the input event.
function dragSlider(value: number): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  act(() => {
    setter?.call(slider(), String(value));
    slider().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeAll(() => setLang("en"));

beforeEach(() => {
  vi.useFakeTimers();
  pageErrors.length = 0;
  window.addEventListener("error", onPageError);
  container = document.createElement("div");
  container.id = "root";
  document.body.appendChild(container);
  host = fakeHost();
});

afterEach(() => {
  if (root) unmountBar();
  container.remove();
  window.removeEventListener("error", onPageError);
  delete (window as { appNative?: unknown }).appNative;
  delete (window as { mpvNative?: unknown }).mpvNative;
  vi.restoreAllMocks();
  vi.useRealTimers();
  expect(pageErrors).toEqual([]);
});

describe("reading the state another window sent", () => {
  it.each<[string, unknown, PlayerState | null]>([
    ["a full state", LIVE, LIVE],
    ["the closing state", CLOSED, { active: false, live: false, title: "", position: 0, duration: 0 }],
    // not a state at all: ignored, the bar keeps what it had
    ["null", null, null],
    ["a text", "player-state", null],
    ["a number", 1, null],
    // a sender that is not this front end
    [
      "fields of the wrong type",
      { active: "yes", live: 1, title: { text: "x" }, subtitle: 5, favorite: "true", hasPrev: 0, position: "12", duration: null },
      { active: false, live: false, title: "", position: 0, duration: 0 },
    ],
    ["numbers that are not finite", { active: true, live: false, title: "t", position: NaN, duration: Infinity }, { active: true, live: false, title: "t", position: 0, duration: 0 }],
  ])("%s", (_, payload, expected) => {
    const read = readPlayerState(payload);
    expect(read === null ? null : JSON.parse(JSON.stringify(read))).toEqual(expected);
  });
});

describe("seek bar arithmetic", () => {
  it.each<[string, number, number, number, number | null]>([
    ["three quarters in", 400, 100, 400, 0.75],
    ["the left edge", 100, 100, 400, 0],
    ["the right edge", 500, 100, 400, 1],
    ["left of the bar is the start", 40, 100, 400, 0],
    ["right of the bar is the end", 900, 100, 400, 1],
    ["a bar with no width has no place", 100, 100, 0, null],
    ["a negative width neither", 100, 100, -5, null],
    ["nor an unknown pointer position", NaN, 100, 400, null],
  ])("%s", (_, x, left, width, expected) => {
    expect(seekFraction(x, left, width)).toBe(expected);
  });

  it.each<[number, number, number]>([
    [450, 600, 75],
    [0, 600, 0],
    [700, 600, 100], // a position past the end fills the bar, no more
    [-5, 600, 0], // a negative width would be ignored by the browser and fill the bar
    [10, 0, 0],
  ])("position %d of %d fills %d %%", (position, duration, percent) => {
    expect(fillPercent(position, duration)).toBe(percent);
  });
});

describe("ControlsBar", () => {
  it("paints nothing and asks for nothing before the first active state", () => {
    mountBar();
    expect(container.innerHTML).toBe("");
    movePointer(container);
    host.mpvEvent({ type: "activity" });
    advance(10_000);
    expect(host.shows).toEqual([]);
  });

  it("shows with the first active state and follows every later one", () => {
    mountBar();
    host.state(LIVE);
    expect(container.querySelector("[data-bar-title]")?.textContent).toBe("Pro TV");
    expect(container.querySelector("[data-bar-subtitle]")?.textContent).toBe("Știrile Pro TV");
    expect(button("Favorite").textContent).toBe("☆");
    host.state({ ...LIVE, title: "Antena 1", subtitle: undefined, favorite: true });
    expect(container.querySelector("[data-bar-title]")?.textContent).toBe("Antena 1");
    expect(container.querySelector("[data-bar-subtitle]")).toBeNull();
    expect(button("Favorite").textContent).toBe("★");
    // something that is no state leaves the bar as it was
    host.state("garbage");
    expect(container.querySelector("[data-bar-title]")?.textContent).toBe("Antena 1");
    // a showing state does not by itself ask the host for the window
    expect(host.shows).toEqual([]);
  });

  it("an inactive state hides the bar, asks the host to hide it and ends the pending count", () => {
    mountBar();
    host.state(LIVE);
    movePointer();
    expect(host.shows).toEqual([true]);
    const strip = bar() as HTMLElement;
    host.state(CLOSED);
    expect(container.innerHTML).toBe("");
    expect(host.shows).toEqual([true, false]);
    // neither the old count, nor pointer movement, nor the player's activity ask again
    advance(10_000);
    movePointer(strip);
    movePointer(container);
    host.mpvEvent({ type: "activity" });
    advance(10_000);
    expect(host.shows).toEqual([true, false]);
  });

  it("makes the page behind the bar transparent while it is mounted", () => {
    mountBar();
    for (const el of [document.documentElement, document.body, container]) expect(el.style.background).toBe("transparent");
    expect(document.body.style.overflow).toBe("hidden");
    unmountBar();
    for (const el of [document.documentElement, document.body, container]) expect(el.style.background).toBe("");
    expect(document.body.style.overflow).toBe("");
  });

  it.each<[string, PlayerState, string[], string[]]>([
    ["a live channel", LIVE, ["⏮", "⏭"], ["⏪", "⏯", "⏩"]],
    ["an item with a duration", MOVIE, ["⏪", "⏯", "⏩"], ["⏮", "⏭"]],
  ])("%s shows %j and not %j", (_, state, shown, hidden) => {
    mountBar();
    host.state(state);
    const texts = buttonTexts();
    for (const symbol of shown) expect(texts).toContain(symbol);
    for (const symbol of hidden) expect(texts).not.toContain(symbol);
    // the controls on both kinds, left to right
    expect(texts[0]).toBe("‹ Back");
    expect(texts.slice(-2)).toEqual([state.favorite ? "★" : "☆", "⛶"]);
  });

  it.each<[string, Partial<PlayerState>, string, number | null]>([
    ["no previous channel", { hasPrev: false }, "⏮", 0.4],
    ["a previous channel", { hasPrev: true }, "⏮", null],
    ["no next channel", { hasNext: false }, "⏭", 0.4],
    ["a next channel", { hasNext: true }, "⏭", null],
    // without the player's live context nothing is known, so nothing is dimmed
    ["no context", { hasPrev: undefined, hasNext: undefined }, "⏮", null],
  ])("%s: %s at opacity %s, and a click still reaches the main window", (_, over, symbol, opacity) => {
    mountBar();
    host.state({ ...LIVE, ...over });
    const el = Array.from(container.querySelectorAll("button")).find((b) => b.textContent === symbol) as HTMLButtonElement;
    expect(el.style.opacity === "" ? null : Number(el.style.opacity)).toBe(opacity);
    click(el);
    expect(host.commands()).toEqual([symbol === "⏮" ? "prev" : "next"]);
  });

  it.each<[string, string, string]>([
    ["Previous channel", "⏮", "prev"],
    ["Next channel", "⏭", "next"],
    ["Favorite", "☆", "fav"],
    ["Fullscreen", "⛶", "fullscreen"],
    ["Back", "‹ Back", "back"],
  ])("%s (%s) sends %s to the main window", (title, text, action) => {
    mountBar();
    host.state(LIVE);
    expect(button(title).textContent).toBe(text);
    click(button(title));
    expect(host.commands()).toEqual([action]);
    expect(host.mpvNative.seek).not.toHaveBeenCalled();
  });

  it.each<[string, "seek" | "pause", unknown[]]>([
    ["-10s", "seek", [-10, false]],
    ["Play / Pause", "pause", []],
    ["+10s", "seek", [10, false]],
  ])("%s calls %s on the external player", (title, method, args) => {
    mountBar();
    host.state(MOVIE);
    click(button(title));
    expect(host.mpvNative[method]).toHaveBeenCalledTimes(1);
    expect(host.mpvNative[method]).toHaveBeenCalledWith(...args);
    expect(host.commands()).toEqual([]);
  });

  it.each<[string, number, number]>([
    ["three quarters", 400, 450],
    ["the left edge", 100, 0],
    ["past the right edge", 650, 600],
  ])("a click at %s of the seek bar (x = %i) seeks to %i s, absolute", (_, x, secs) => {
    mountBar();
    host.state({ ...MOVIE, position: 12 });
    click(placeSeekBar(100, 400), { clientX: x });
    expect(host.mpvNative.seek).toHaveBeenCalledTimes(1);
    expect(host.mpvNative.seek).toHaveBeenCalledWith(secs, true);
    expect(host.shows).toEqual([true]);
  });

  it("a click on a seek bar without width seeks nowhere and counts for nothing", () => {
    mountBar();
    host.state(MOVIE);
    click(placeSeekBar(100, 0), { clientX: 100 });
    expect(host.mpvNative.seek).not.toHaveBeenCalled();
    expect(host.shows).toEqual([]);
  });

  it.each<[string, Partial<PlayerState>, string | null, string | null]>([
    ["a duration", { position: 450, duration: 600 }, "7:30 / 10:00", "75%"],
    ["over an hour", { position: 3725, duration: 7200 }, "1:02:05 / 2:00:00", `${(3725 / 7200) * 100}%`],
    ["no duration yet", { position: 30, duration: 0 }, null, null],
  ])("with %s the time reads %s and the bar is filled to %s", (_, over, time, fill) => {
    mountBar();
    host.state({ ...MOVIE, ...over });
    expect(container.querySelector("[data-bar-time]")?.textContent ?? null).toBe(time);
    expect((seekBar()?.firstElementChild as HTMLElement | null)?.style.width ?? null).toBe(fill);
  });

  it("the volume slider starts at 100 and hands each value to the external player", () => {
    mountBar();
    host.state(LIVE);
    expect(slider().value).toBe("100");
    dragSlider(35);
    dragSlider(0);
    expect(host.mpvNative.volume.mock.calls).toEqual([[35], [0]]);
    expect(slider().value).toBe("0");
    // the value is the bar's own, kept across states
    host.state({ ...LIVE, title: "Antena 1" });
    expect(slider().value).toBe("0");
  });

  describe("hide timer", () => {
    const sources: [string, PlayerState, () => void][] = [
      ["pointer movement", LIVE, () => movePointer()],
      ["the external player's activity", LIVE, () => host.mpvEvent({ type: "activity" })],
      ["⏮", LIVE, () => click(button("Previous channel"))],
      ["⏭", LIVE, () => click(button("Next channel"))],
      ["☆", LIVE, () => click(button("Favorite"))],
      ["⛶", LIVE, () => click(button("Fullscreen"))],
      ["⏪", MOVIE, () => click(button("-10s"))],
      ["⏯", MOVIE, () => click(button("Play / Pause"))],
      ["⏩", MOVIE, () => click(button("+10s"))],
      ["the seek bar", MOVIE, () => click(placeSeekBar(0, 100), { clientX: 50 })],
      ["the volume slider", LIVE, () => dragSlider(50)],
    ];

    it.each(sources)("%s shows the window and hides it 4,000 ms later", (_, state, activity) => {
      mountBar();
      host.state(state);
      activity();
      expect(host.shows).toEqual([true]);
      advance(3999);
      expect(host.shows).toEqual([true]);
      advance(1);
      expect(host.shows).toEqual([true, false]);
      advance(20_000);
      expect(host.shows).toEqual([true, false]);
    });

    it.each(sources)("%s within the count starts it again", (_, state, activity) => {
      mountBar();
      host.state(state);
      movePointer();
      advance(3000);
      activity();
      advance(3999);
      expect(host.shows).toEqual([true, true]);
      advance(1);
      expect(host.shows).toEqual([true, true, false]);
    });

    it("other events of the external player are no activity", () => {
      mountBar();
      host.state(LIVE);
      for (const event of [{ type: "loaded" }, { type: "ended" }, { type: "error", text: "x" }, null, "activity"]) host.mpvEvent(event);
      advance(5000);
      expect(host.shows).toEqual([]);
    });

    it("Back sends its command without starting the count again", () => {
      mountBar();
      host.state(LIVE);
      movePointer();
      advance(3000);
      click(button("Back"));
      expect(host.commands()).toEqual(["back"]);
      expect(host.shows).toEqual([true]);
      // the count from the pointer movement runs out at 4,000 ms, as before
      advance(1000);
      expect(host.shows).toEqual([true, false]);
    });

    it("Back alone asks the host for nothing", () => {
      mountBar();
      host.state(LIVE);
      click(button("Back"));
      advance(10_000);
      expect(host.shows).toEqual([]);
    });
  });

  it("unmounting ends both subscriptions and the pending count", () => {
    mountBar();
    host.state(LIVE);
    movePointer();
    expect(host.stateListeners.size).toBe(1);
    expect(host.mpvListeners.size).toBe(1);
    unmountBar();
    expect(host.stateListeners.size).toBe(0);
    expect(host.mpvListeners.size).toBe(0);
    advance(10_000);
    expect(host.shows).toEqual([true]);
  });

  describe("without a working bridge", () => {
    const boom = () => {
      throw new Error("host gone");
    };
    const rejecting = () => Promise.reject(new Error("comandă eșuată"));

    it("with no bridge objects at all the page stays empty and quiet", () => {
      delete (window as { appNative?: unknown }).appNative;
      delete (window as { mpvNative?: unknown }).mpvNative;
      mountBar();
      movePointer(container);
      advance(10_000);
      expect(container.innerHTML).toBe("");
      unmountBar();
    });

    it.each<[string, (h: Host) => void]>([
      ["no external player", () => delete (window as { mpvNative?: unknown }).mpvNative],
      ["an external player without methods", () => Object.assign(window, { mpvNative: { available: false } })],
      ["an external player whose calls throw", (h) => {
        h.mpvNative.seek.mockImplementation(boom);
        h.mpvNative.pause.mockImplementation(boom);
        h.mpvNative.volume.mockImplementation(boom);
      }],
      // plain functions: a spy would itself handle the rejection it records
      ["an external player whose calls reject", (h) => Object.assign(h.mpvNative, { seek: rejecting, pause: rejecting, volume: rejecting })],
      ["an external player whose subscription throws", (h) => h.mpvNative.onEvent.mockImplementation(boom)],
      ["an external player whose subscription answers no function", (h) => h.mpvNative.onEvent.mockImplementation(() => undefined as never)],
      ["an external player whose unsubscribe throws", (h) => h.mpvNative.onEvent.mockImplementation(() => boom)],
    ])("%s: the controls still work and count as activity", async (_, breakIt) => {
      breakIt(host);
      mountBar();
      host.state(MOVIE);
      click(button("-10s"));
      click(button("Play / Pause"));
      click(placeSeekBar(0, 100), { clientX: 50 });
      dragSlider(20);
      click(button("Favorite"));
      await act(async () => undefined);
      expect(host.commands()).toEqual(["fav"]);
      expect(host.shows).toEqual([true, true, true, true, true]);
      expect(slider().value).toBe("20");
      advance(4000);
      expect(host.shows.at(-1)).toBe(false);
      unmountBar();
    });

    it.each<[string, (h: Host) => void]>([
      ["no controlsShow", (h) => delete (h.appNative as { controlsShow?: unknown }).controlsShow],
      ["a controlsShow that throws", (h) => h.appNative.controlsShow.mockImplementation(boom)],
      ["a controlsShow that rejects", (h) => Object.assign(h.appNative, { controlsShow: rejecting })],
      ["a send that rejects", (h) => Object.assign(h.appNative, { send: rejecting })],
      ["a send that throws", (h) => h.appNative.send.mockImplementation(boom)],
      ["a bus whose unsubscribe throws", (h) => h.appNative.on.mockImplementation((_name, cb) => (h.stateListeners.add(cb), boom))],
    ])("a host bridge with %s: the bar keeps following the player", async (_, breakIt) => {
      breakIt(host);
      mountBar();
      host.state(LIVE);
      movePointer();
      click(button("Next channel"));
      advance(4000);
      await act(async () => undefined);
      host.state({ ...LIVE, title: "Antena 1" });
      expect(container.querySelector("[data-bar-title]")?.textContent).toBe("Antena 1");
      host.state(CLOSED);
      expect(container.innerHTML).toBe("");
      unmountBar();
    });
  });
});
