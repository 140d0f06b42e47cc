import { describe, expect, it } from "vitest";
import { keyOf, type RemoteKey } from "./keyOf";

describe("keyOf", () => {
  // The key value alone decides (key code 0 as a keyboard without codes sends).
  it.each<[string, RemoteKey]>([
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
    [" ", "playpause"], // the space bar
  ])("reads the key value %j as %s", (key, expected) => {
    expect(keyOf({ key, keyCode: 0 })).toBe(expected);
  });

  // Remotes that send no usable key value are read by key code.
  it.each<[number, RemoteKey]>([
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
  ])("reads the key code %i as %s", (keyCode, expected) => {
    expect(keyOf({ key: "Unidentified", keyCode })).toBe(expected);
  });

  it.each<[string, { key: string; keyCode: number }, RemoteKey]>([
    // A desktop keyboard as the browser reports it.
    ["Escape quits", { key: "Escape", keyCode: 27 }, "exit"],
    ["Backspace goes back", { key: "Backspace", keyCode: 8 }, "back"],
    ["the space bar toggles playback", { key: " ", keyCode: 32 }, "playpause"],
    ["Page Up is channel up", { key: "PageUp", keyCode: 33 }, "channelup"],
    ["Page Down is channel down", { key: "PageDown", keyCode: 34 }, "channeldown"],
    // The value is asked before the code.
    ["the value wins over a contradicting code", { key: "ArrowUp", keyCode: 40 }, "up"],
    ["a Tizen colour key by its code", { key: "ColorF0Red", keyCode: 403 }, "red"],
    // Left to the screens.
    ["a digit", { key: "1", keyCode: 49 }, "unknown"],
    ["a letter", { key: "a", keyCode: 65 }, "unknown"],
    ["Tab", { key: "Tab", keyCode: 9 }, "unknown"],
    ["a named key with no code", { key: "PageUp", keyCode: 0 }, "unknown"],
    ["a code just past a table entry", { key: "", keyCode: 458 }, "unknown"],
    // Table lookups must not find inherited object members.
    ["an object member name", { key: "constructor", keyCode: 0 }, "unknown"],
    ["a prototype name", { key: "__proto__", keyCode: 0 }, "unknown"],
  ])("%s", (_label, event, expected) => {
    expect(keyOf(event)).toBe(expected);
  });

  it("reads a real keyboard event", () => {
    expect(keyOf(new KeyboardEvent("keydown", { key: "Unidentified", keyCode: 461 }))).toBe("back");
  });
});
