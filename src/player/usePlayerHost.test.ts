import { act, createElement, useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isPlayerOpen, PLAYER_OPEN_ATTRIBUTE, usePlayerOpen } from "./playerOpenState";
import { advance, mountElement, press, setUpPlayerTest, tearDownPlayerTest } from "./testing/playerHarness";
import { focusSelectorOf } from "./focusReturn";
import { openPlayerOnNewestHost, REFOCUS_STEP_MS, usePlayerHost, type PlayerHost } from "./usePlayerHost";

vi.mock("hls.js", async () => ({ default: (await import("./testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("./testing/fakeLibraries")).fakeMpegts }));

// Ids a CSS selector must escape: a leading digit, a space, a backslash, a colon.
const CHANNELS = ["1", "news:1 hd", "x\\y z"];

let host: PlayerHost;

/** Channel rows as Live TV marks them; a long list may render them a moment after it mounts. */
function Rows({ late }: { late: boolean }) {
  const [ready, setReady] = useState(!late);
  useEffect(() => {
    if (ready) return;
    const timer = setTimeout(() => setReady(true), REFOCUS_STEP_MS * 2);
    return () => clearTimeout(timer);
  }, [ready]);
  return ready ? createElement("div", null, CHANNELS.map((id) => createElement("div", { key: id, "data-ch": id, "data-sn": "", tabIndex: 0 }, id))) : null;
}

function Screen({ lateRows = false }: { lateRows?: boolean }) {
  host = usePlayerHost();
  const open = usePlayerOpen();
  if (host.view) return host.view;
  return createElement(
    "div",
    { "data-screen": "", "data-player-open": String(open) },
    createElement(Rows, { late: lateRows }),
    createElement("div", { "data-sn": "", tabIndex: 0, "aria-label": "Movies", role: "button" }, "Movies"),
  );
}

function openFrom(selector: string): void {
  (document.querySelector(selector) as HTMLElement).focus();
  act(() => host.open({ url: "http://panel.example.com/live/u/p/1.m3u8", title: "Channel", live: true }));
}

beforeEach(setUpPlayerTest);
afterEach(tearDownPlayerTest);

describe("the player in place of a screen's content", () => {
  it.each(CHANNELS)("gives the focus back to the re-rendered row %j after Back", (id) => {
    renderScreen();
    openFrom(`[data-ch="${CSS.escape(id)}"]`);
    expect(document.querySelector("[data-screen]")).toBeNull();
    expect(document.querySelector("[data-player]")).not.toBeNull();
    expect(isPlayerOpen()).toBe(true);
    press("back");
    expect(document.querySelector("[data-player]")).toBeNull();
    expect(isPlayerOpen()).toBe(false);
    expect((document.activeElement as HTMLElement).getAttribute("data-ch")).toBe(id);
  });

  it("finds a tile with no identity but its label, as on the home screen", () => {
    renderScreen();
    openFrom("[aria-label=Movies]");
    press("back");
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Movies");
  });

  it("waits for rows that the screen renders a moment after its content", () => {
    renderScreen(true);
    advance(REFOCUS_STEP_MS * 2);
    expect(document.querySelectorAll("[data-ch]")).toHaveLength(CHANNELS.length);
    openFrom(`[data-ch="1"]`);
    press("back");
    expect(document.activeElement).toBe(document.body);
    advance(REFOCUS_STEP_MS * 2); // the rows come
    expect(document.activeElement).toBe(document.body);
    advance(REFOCUS_STEP_MS); // the next look finds them
    expect(document.activeElement?.getAttribute("data-ch")).toBe("1");
  });

  it("tells screens that a player is open, so they can make their own keys inert", () => {
    renderScreen();
    expect(document.querySelector("[data-player-open]")?.getAttribute("data-player-open")).toBe("false");
    openFrom(`[data-ch="1"]`);
    expect(isPlayerOpen()).toBe(true);
    act(() => host.close());
    expect(document.querySelector("[data-player-open]")?.getAttribute("data-player-open")).toBe("false");
  });

  it("blackens the page while a player is open, also while one player replaces another", () => {
    const black = () => document.documentElement.hasAttribute(PLAYER_OPEN_ATTRIBUTE);
    renderScreen();
    expect(black()).toBe(false);
    openFrom(`[data-ch="1"]`);
    expect(black()).toBe(true);
    act(() => host.open({ url: "http://panel.example.com/live/u/p/2.m3u8", title: "Channel 2", live: true }));
    expect(document.querySelector("[data-player]")?.getAttribute("aria-label")).toBe("Now playing: Channel 2");
    expect(black()).toBe(true);
    press("back");
    expect(document.querySelector("[data-screen]")).not.toBeNull();
    expect(black()).toBe(false);
  });

  it("calls the caller's own onClose once, then closes", () => {
    renderScreen();
    const onClose = vi.fn();
    act(() => host.open({ url: "http://panel.example.com/movie/u/p/7.mp4", title: "Film", onClose }));
    press("back");
    press("back");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.querySelector("[data-screen]")).not.toBeNull();
  });

  it("opens on the newest screen that hosts one, for the end-to-end hooks", () => {
    expect(openPlayerOnNewestHost({ url: "", title: "x" })).toBe(false);
    renderScreen();
    act(() => {
      expect(openPlayerOnNewestHost({ url: "http://panel.example.com/live/u/p/1.m3u8", title: "Channel 1", live: true })).toBe(true);
    });
    expect(document.querySelector("[data-player]")?.getAttribute("aria-label")).toBe("Now playing: Channel 1");
  });
});

describe("focus selectors", () => {
  it.each([
    // attributes of the focused element, the attribute the selector matches on
    [{ "data-ch": "12" }, "data-ch"],
    [{ "data-ch": "x\\y z" }, "data-ch"],
    [{ "data-poster": "movie:7" }, "data-poster"],
    [{ "data-poster": "movie:7", "data-ch": "7" }, "data-ch"],
    [{ id: "row 3" }, "id"],
    [{ "aria-label": "Live TV", "data-sn": "" }, "aria-label"],
  ])("%j is found again by its %s", (attributes, by) => {
    const el = document.createElement("div");
    for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
    // Decoys that differ only in the escaped characters.
    const decoy = document.createElement("div");
    for (const [name, value] of Object.entries(attributes)) decoy.setAttribute(name, value.replace(/[\\ :]/g, "_") + "_");
    document.body.append(decoy, el);
    const selector = focusSelectorOf(el)!;
    expect(selector).toContain(`[${by}=`);
    expect(document.querySelector(selector)).toBe(el);
    el.remove();
    decoy.remove();
  });

  it.each([
    // nothing that identifies the element
    [{ "aria-label": "not navigable" }],
    [{}],
  ])("%j has none", (attributes) => {
    const el = document.createElement("div");
    for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, value);
    expect(focusSelectorOf(el)).toBeNull();
  });

  it("has none for the page itself", () => {
    expect(focusSelectorOf(document.body)).toBeNull();
  });
});

function renderScreen(lateRows = false): void {
  mountElement(createElement(Screen, { lateRows }));
}
