// The player's key table as a pure decision: which remote key does what,
// given what is on screen. The listener applies the answer.
import type { RemoteKey } from "../platform/keyOf";

export type PlayerAction =
  | { kind: "digit"; digit: number }
  | { kind: "togglePause" }
  | { kind: "play" }
  | { kind: "pause" }
  | { kind: "seek"; by: number }
  | { kind: "step"; by: -1 | 1 }
  | { kind: "tracks"; type: "AUDIO" | "TEXT" };

export interface PlayerKeyState {
  /** The on-screen display was up before this key press revealed it. */
  osdShown: boolean;
  hasDuration: boolean;
  hasQueue: boolean;
  hasAudio: boolean;
  hasText: boolean;
  /** The track dialog is open: every key but Back is its own. */
  dialogOpen: boolean;
  /** The error view is open: it owns OK and the arrows, not the zapping keys. */
  errorOpen: boolean;
}

/** A row of the table; `action` null means the press only shows the display. */
export interface PlayerKeyRow {
  action: PlayerAction | null;
}

export const SEEK_SHORT_S = 10;
export const SEEK_LONG_S = 30;

const DIGIT_0 = 48;
const DIGIT_9 = 57;

export function digitOf(keyCode: number): number | null {
  return keyCode >= DIGIT_0 && keyCode <= DIGIT_9 ? keyCode - DIGIT_0 : null;
}

const ARROWS: ReadonlySet<RemoteKey> = new Set(["left", "right", "up", "down"]);

/**
 * The row for a key, or null when the key is not the player's (Back goes
 * through the Back handlers; keys an open dialog or error view owns are
 * theirs alone). The track dialog takes every key: a step of the queue
 * behind it would close it, and the other colour key would swap its rows
 * from under the focus. The error view takes only what moves between its
 * buttons, so a dead channel can still be zapped away from.
 */
export function playerKeyRow(key: RemoteKey, keyCode: number, s: PlayerKeyState): PlayerKeyRow | null {
  if (s.dialogOpen) return null;
  const digit = digitOf(keyCode);
  if (s.errorOpen && (key === "enter" || ARROWS.has(key))) return null;
  const when = (ok: boolean, action: PlayerAction): PlayerKeyRow => ({ action: ok ? action : null });
  if (digit !== null) return when(s.hasQueue, { kind: "digit", digit });
  switch (key) {
    case "playpause":
    case "enter":
      return when(s.osdShown && s.hasDuration, { kind: "togglePause" });
    case "play":
      return { action: { kind: "play" } };
    case "pause":
      return when(s.hasDuration, { kind: "pause" });
    case "forward":
      return when(s.hasDuration, { kind: "seek", by: SEEK_LONG_S });
    case "rewind":
      return when(s.hasDuration, { kind: "seek", by: -SEEK_LONG_S });
    case "right":
      return when(s.hasDuration, { kind: "seek", by: SEEK_SHORT_S });
    case "left":
      return when(s.hasDuration, { kind: "seek", by: -SEEK_SHORT_S });
    case "up":
    case "channelup":
      return when(s.hasQueue, { kind: "step", by: -1 });
    case "down":
    case "channeldown":
      return when(s.hasQueue, { kind: "step", by: 1 });
    case "green":
      return when(s.hasAudio, { kind: "tracks", type: "AUDIO" });
    case "yellow":
      return when(s.hasText, { kind: "tracks", type: "TEXT" });
    default:
      return null;
  }
}
