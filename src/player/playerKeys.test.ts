import { describe, expect, it } from "vitest";
import type { RemoteKey } from "../platform/keyOf";
import { playerKeyRow, type PlayerAction, type PlayerKeyState } from "./playerKeys";

const FILM: PlayerKeyState = { osdShown: true, hasDuration: true, hasQueue: false, hasAudio: true, hasText: true, dialogOpen: false, errorOpen: false };
const LIVE_QUEUE: PlayerKeyState = { ...FILM, hasDuration: false, hasQueue: true, hasAudio: false, hasText: false };

const codes: Partial<Record<RemoteKey, number>> = { enter: 13, left: 37, up: 38, right: 39, down: 40 };
const row = (key: RemoteKey | number, s: PlayerKeyState) =>
  typeof key === "number" ? playerKeyRow("unknown", 48 + key, s) : playerKeyRow(key, codes[key] ?? 0, s);

// null: not the player's key; { action: null }: a row that only shows the display.
type Expected = PlayerAction | "display only" | "not the player's";
const expectRow = (got: ReturnType<typeof playerKeyRow>, expected: Expected) =>
  expect(got === null ? "not the player's" : (got.action ?? "display only")).toEqual(expected);

describe("the player's key table", () => {
  it.each<[string, RemoteKey | number, PlayerKeyState, Expected]>([
    // play and pause
    ["OK with the display up pauses", "enter", FILM, { kind: "togglePause" }],
    ["OK with the display hidden only shows it", "enter", { ...FILM, osdShown: false }, "display only"],
    ["play/pause with the display hidden only shows it", "playpause", { ...FILM, osdShown: false }, "display only"],
    ["OK on a live stream only shows the display", "enter", LIVE_QUEUE, "display only"],
    ["play always plays", "play", LIVE_QUEUE, { kind: "play" }],
    ["pause needs a duration", "pause", LIVE_QUEUE, "display only"],
    ["pause on a film", "pause", FILM, { kind: "pause" }],
    // seeking
    ["right steps 10 s on", "right", FILM, { kind: "seek", by: 10 }],
    ["left steps 10 s back", "left", FILM, { kind: "seek", by: -10 }],
    ["forward steps 30 s on", "forward", FILM, { kind: "seek", by: 30 }],
    ["rewind steps 30 s back", "rewind", FILM, { kind: "seek", by: -30 }],
    ["left on a live channel only shows the display", "left", LIVE_QUEUE, "display only"],
    ["right on a live channel only shows the display", "right", LIVE_QUEUE, "display only"],
    // the queue
    ["up steps back", "up", LIVE_QUEUE, { kind: "step", by: -1 }],
    ["channel up steps back", "channelup", LIVE_QUEUE, { kind: "step", by: -1 }],
    ["down steps on", "down", LIVE_QUEUE, { kind: "step", by: 1 }],
    ["channel down steps on", "channeldown", LIVE_QUEUE, { kind: "step", by: 1 }],
    ["up without a queue only shows the display", "up", FILM, "display only"],
    // digits
    ["a digit on a queue is a channel number", 7, LIVE_QUEUE, { kind: "digit", digit: 7 }],
    ["0 is a digit too", 0, LIVE_QUEUE, { kind: "digit", digit: 0 }],
    ["a digit without a queue only shows the display", 7, FILM, "display only"],
    // tracks
    ["green opens the audio tracks", "green", FILM, { kind: "tracks", type: "AUDIO" }],
    ["yellow opens the subtitles", "yellow", FILM, { kind: "tracks", type: "TEXT" }],
    ["green without audio tracks only shows the display", "green", LIVE_QUEUE, "display only"],
    ["yellow without subtitles only shows the display", "yellow", LIVE_QUEUE, "display only"],
    // not the player's
    ["Back goes through the Back handlers", "back", FILM, "not the player's"],
    ["Exit goes through the Back handlers", "exit", FILM, "not the player's"],
    ["red does nothing here", "red", FILM, "not the player's"],
    ["blue does nothing here", "blue", FILM, "not the player's"],
    ["stop does nothing here", "stop", FILM, "not the player's"],
    ["info does nothing here", "info", FILM, "not the player's"],
  ])("%s", (_label, key, state, expected) => {
    expectRow(row(key, state), expected);
  });

  describe("while the track dialog is open every key but Back is the dialog's", () => {
    const open = { ...LIVE_QUEUE, hasDuration: true, dialogOpen: true };
    it.each<[string, RemoteKey | number]>([
      // moving and choosing within it
      ["OK chooses in the dialog", "enter"],
      ["up moves within the dialog, not the queue", "up"],
      ["down moves within the dialog, not the queue", "down"],
      ["left does not seek", "left"],
      ["right does not seek", "right"],
      ["a digit types no channel", 4],
      // the queue behind it stays where it is, so the dialog stays open
      ["channel up does not step the queue", "channelup"],
      ["channel down does not step the queue", "channeldown"],
      // the other type would replace the rows under the focus
      ["green does not switch to the audio tracks", "green"],
      ["yellow does not switch to the subtitles", "yellow"],
      // playback behind it is left alone
      ["play/pause does not pause", "playpause"],
      ["play does not play", "play"],
      ["pause does not pause", "pause"],
      ["forward does not seek", "forward"],
      ["rewind does not seek", "rewind"],
    ])("%s", (_label, key) => {
      expectRow(row(key, open), "not the player's");
    });
  });

  describe("while the error view is open", () => {
    const open = { ...LIVE_QUEUE, hasDuration: true, errorOpen: true };
    it.each<[string, RemoteKey | number, Expected]>([
      // owned by the view: its Retry and Back buttons
      ["OK presses the focused button", "enter", "not the player's"],
      ["left moves between the buttons", "left", "not the player's"],
      ["up does not step the queue", "up", "not the player's"],
      // not owned: a dead channel can be zapped away from, a film paused
      ["a digit still types a channel", 4, { kind: "digit", digit: 4 }],
      ["channel up still steps", "channelup", { kind: "step", by: -1 }],
      ["channel down still steps", "channeldown", { kind: "step", by: 1 }],
      ["play/pause still pauses", "playpause", { kind: "togglePause" }],
    ])("%s", (_label, key, expected) => {
      expectRow(row(key, open), expected);
    });
  });
});
