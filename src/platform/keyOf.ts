export type RemoteKey =
  | "left" | "up" | "right" | "down" | "enter" | "back" | "exit"
  | "play" | "pause" | "playpause" | "stop" | "rewind" | "forward"
  | "channelup" | "channeldown" | "red" | "green" | "yellow" | "blue" | "info" | "unknown";

// Maps, not object literals: a key value such as "constructor" must not find
// an inherited property.
export const KEY_BY_VALUE: ReadonlyMap<string, RemoteKey> = new Map<string, RemoteKey>([
  ["ArrowLeft", "left"],
  ["ArrowUp", "up"],
  ["ArrowRight", "right"],
  ["ArrowDown", "down"],
  ["Enter", "enter"],
  ["Backspace", "back"],
  ["Escape", "exit"],
  ["MediaPlay", "play"],
  ["MediaPause", "pause"],
  ["MediaPlayPause", "playpause"],
  ["MediaStop", "stop"],
  ["MediaRewind", "rewind"],
  ["MediaFastForward", "forward"],
  [" ", "playpause"],
]);

export const KEY_BY_CODE: ReadonlyMap<number, RemoteKey> = new Map<number, RemoteKey>([
  [37, "left"],
  [38, "up"],
  [39, "right"],
  [40, "down"],
  [13, "enter"],
  [8, "back"],
  [27, "exit"],
  [10009, "back"], // Tizen Return
  [461, "back"], // webOS Back
  [415, "play"],
  [19, "pause"],
  [10252, "playpause"],
  [413, "stop"],
  [412, "rewind"],
  [417, "forward"],
  [427, "channelup"],
  [428, "channeldown"],
  [33, "channelup"], // Page Up
  [34, "channeldown"], // Page Down
  [403, "red"],
  [404, "green"],
  [405, "yellow"],
  [406, "blue"],
  [457, "info"],
]);

/** The keys a Tizen app must register before the remote delivers them. */
export const TIZEN_KEYS: readonly string[] = [
  "MediaPlay",
  "MediaPause",
  "MediaPlayPause",
  "MediaStop",
  "MediaRewind",
  "MediaFastForward",
  "ColorF0Red",
  "ColorF1Green",
  "ColorF2Yellow",
  "ColorF3Blue",
  "ChannelUp",
  "ChannelDown",
  "Info",
];

export type KeyLike = Pick<KeyboardEvent, "key" | "keyCode">;

/** The key value wins; TV remotes often send only a key code. */
export function keyOf(e: KeyLike): RemoteKey {
  return KEY_BY_VALUE.get(e.key) ?? KEY_BY_CODE.get(e.keyCode) ?? "unknown";
}
