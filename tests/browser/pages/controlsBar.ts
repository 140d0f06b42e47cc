// Test page, opened twice: as itself it plays the main window's player, which
// sends its state over the window bus and hears the bar's commands; with
// "?controls=1" it runs the real start-up, which mounts the controls bar.
// Between the two a stand-in for the host's cross-window events relays every
// `send` to the `on` listeners of both pages, over a BroadcastChannel.
import "../../../src/styles.css";
import { startApp } from "../../../src/app/startup";
import { onBusEvent, sendPlayerState, type PlayerState } from "../../../src/core/net/windowBus";

export interface PlayerPage {
  send(state: PlayerState | { active: false; live: false; title: "" }): void;
  /** Every "player-cmd" payload that reached this window, in order. */
  commands: unknown[];
}

export interface BarPage {
  /** What the bar asked of the host and of the external player, in order. */
  calls: [string, ...unknown[]][];
  /** Raises the external player's "activity" event, as pointer motion over its video does. */
  playerActivity(): void;
}

declare global {
  interface Window {
    player: PlayerPage;
    bar: BarPage;
  }
}

const BUS_NAME = "velora-window-bus";
const controls = /[?&]controls=1/.test(location.search);
const channel = new BroadcastChannel(BUS_NAME);
const listeners = new Map<string, Set<(payload: unknown) => void>>();

function deliver(name: string, payload: unknown): void {
  for (const cb of listeners.get(name) ?? []) {
    try {
      cb(payload);
    } catch (err) {
      console.error("[bus]", err);
    }
  }
}

channel.onmessage = (event: MessageEvent<{ name: string; payload: unknown }>) => deliver(event.data.name, event.data.payload);

const calls: [string, ...unknown[]][] = [];
const record = (name: string, ...args: unknown[]) => {
  calls.push([name, ...args]);
  return Promise.resolve(true);
};

// The host emits to every window, the sender's own included, and never
// within the sender's call.
Object.assign(window, {
  appNative: {
    available: true,
    isControls: controls,
    send(name: string, payload: unknown) {
      channel.postMessage({ name, payload });
      setTimeout(() => deliver(name, payload), 0);
      return Promise.resolve(null);
    },
    on(name: string, cb: (payload: unknown) => void) {
      const set = listeners.get(name) ?? new Set();
      set.add(cb);
      listeners.set(name, set);
      return () => set.delete(cb);
    },
    controlsShow: (on: boolean) => record("controlsShow", on),
  },
});

if (controls) {
  const playerListeners = new Set<(event: unknown) => void>();
  Object.assign(window, {
    mpvNative: {
      available: false,
      seek: (secs: number, absolute: boolean) => record("seek", secs, absolute),
      pause: () => record("pause"),
      volume: (value: number) => record("volume", value),
      onEvent(cb: (event: unknown) => void) {
        playerListeners.add(cb);
        return () => playerListeners.delete(cb);
      },
    },
  });
  window.bar = { calls, playerActivity: () => playerListeners.forEach((cb) => cb({ type: "activity" })) };
  startApp();
} else {
  const commands: unknown[] = [];
  onBusEvent("player-cmd", (payload) => commands.push(payload));
  window.player = { send: sendPlayerState, commands };
}
document.documentElement.dataset.ready = "1";
