import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppNative } from "./bridge";
import { closedPlayerState, onBusEvent, sendPlayerCmd, sendPlayerState, type PlayerState } from "./windowBus";

// The host's event bus, as the page bridge offers it: `send` reaches every
// window's `on` listeners of that name.
function stubBus(available = true) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const sent: [string, unknown][] = [];
  const bridge: Partial<AppNative> = {
    available,
    send: (name, payload) => {
      sent.push([name, payload]);
      listeners.get(name)?.forEach((cb) => cb(payload));
      return Promise.resolve(null);
    },
    on: (name, cb) => {
      const set = listeners.get(name) ?? new Set();
      set.add(cb);
      listeners.set(name, set);
      return () => set.delete(cb);
    },
  };
  vi.stubGlobal("appNative", bridge);
  return { sent, listeners };
}

afterEach(() => vi.unstubAllGlobals());

const playing: PlayerState = {
  active: true,
  live: true,
  title: "Pro TV",
  subtitle: "Știrile Pro TV",
  favorite: true,
  hasPrev: false,
  hasNext: true,
  position: 12.5,
  duration: 0,
};

describe("window bus", () => {
  it("carries player state and commands between windows", async () => {
    const { sent } = stubBus();
    const states: unknown[] = [];
    const cmds: unknown[] = [];
    const stopStates = onBusEvent("player-state", (p) => states.push(p));
    onBusEvent("player-cmd", (p) => cmds.push(p));

    sendPlayerState(playing);
    sendPlayerCmd("fav");
    stopStates();
    sendPlayerState(closedPlayerState());

    expect(states).toEqual([playing]);
    expect(cmds).toEqual([{ action: "fav" }]);
    expect(sent).toEqual([
      ["player-state", playing],
      ["player-cmd", { action: "fav" }],
      ["player-state", { active: false, live: false, title: "" }],
    ]);
  });

  it("sends the closing state exactly, with no listener anywhere", () => {
    const { sent, listeners } = stubBus();
    sendPlayerState(closedPlayerState());
    expect(listeners.size).toBe(0);
    expect(sent).toEqual([["player-state", { active: false, live: false, title: "" }]]);
    expect(Object.keys(sent[0][1] as object)).toEqual(["active", "live", "title"]);
  });

  it.each([
    { label: "no bridge", setup: () => undefined },
    { label: "a bridge with available false", setup: () => stubBus(false) },
  ])("stays silent with $label", ({ setup }) => {
    const bus = setup();
    const stop = onBusEvent("player-cmd", () => undefined);
    sendPlayerState(playing);
    sendPlayerCmd("back");
    expect(bus?.sent ?? []).toEqual([]);
    expect(bus?.listeners.size ?? 0).toBe(0);
    expect(() => stop()).not.toThrow();
  });

  it.each([
    { label: "send throws", bridge: { available: true, send: () => { throw new Error("x"); }, on: () => { throw new Error("x"); } } },
    { label: "send rejects, on answers nothing", bridge: { available: true, send: () => Promise.reject(new Error("x")), on: () => undefined } },
    { label: "the unsubscribe throws", bridge: { available: true, send: () => undefined, on: () => () => { throw new Error("x"); } } },
  ])("never throws when $label", async ({ bridge }) => {
    vi.stubGlobal("appNative", bridge);
    expect(() => sendPlayerState(playing)).not.toThrow();
    expect(() => sendPlayerCmd("next")).not.toThrow();
    const stop = onBusEvent("player-state", () => undefined);
    expect(() => stop()).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
