import { appNative, bridgePresent, type Unsubscribe } from "./bridge";

// Carries player state and player commands between the main window and a
// controls-bar window. Without the desktop bridge it stays silent.

export const PLAYER_STATE_EVENT = "player-state";
export const PLAYER_CMD_EVENT = "player-cmd";

export interface PlayerState {
  active: boolean;
  live: boolean;
  title: string;
  subtitle?: string;
  favorite?: boolean;
  hasPrev?: boolean;
  hasNext?: boolean;
  position: number;
  duration: number;
}

export interface ClosedPlayerState {
  active: false;
  live: false;
  title: "";
}

export type PlayerCmdAction = "back" | "prev" | "next" | "fav" | "fullscreen";

export interface PlayerCmd {
  action: PlayerCmdAction;
}

export function closedPlayerState(): ClosedPlayerState {
  return { active: false, live: false, title: "" };
}

function emit(name: string, payload: unknown): void {
  if (!bridgePresent()) return;
  try {
    const pending = appNative()?.send(name, payload);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // the bus is best effort: a lost state update is replaced by the next one
  }
}

export function sendPlayerState(state: PlayerState | ClosedPlayerState): void {
  emit(PLAYER_STATE_EVENT, state);
}

export function sendPlayerCmd(action: PlayerCmdAction): void {
  const cmd: PlayerCmd = { action };
  emit(PLAYER_CMD_EVENT, cmd);
}

function noop(): void {}

export function onBusEvent(name: string, callback: (payload: unknown) => void): Unsubscribe {
  if (!bridgePresent()) return noop;
  let unsubscribe: Unsubscribe | undefined;
  try {
    const result = appNative()?.on(name, callback);
    if (typeof result === "function") unsubscribe = result;
  } catch {
    return noop;
  }
  if (!unsubscribe) return noop;
  const stop = unsubscribe;
  return () => {
    try {
      stop();
    } catch {
      // already gone
    }
  };
}

export const WindowBus = { sendPlayerState, sendPlayerCmd, onBusEvent };
