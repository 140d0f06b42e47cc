import { describe, expect, it } from "vitest";
import { bitrateText, elementPosition, netText, resolutionText } from "./format";

describe("statistics texts", () => {
  it.each([
    // nothing to show
    [0, ""],
    [-5, ""],
    [undefined, ""],
    [Number.NaN, ""],
    // kilobits, rounded to the nearest whole number, halves up
    [1_499, "1 Kbps"],
    [1_500, "2 Kbps"],
    [999_999, "1000 Kbps"], // just below the switch
    // megabits with one decimal
    [1_000_000, "1.0 Mbps"], // exactly at the switch
    [2_540_000, "2.5 Mbps"],
  ])("bitrate %s → %j", (bits, text) => {
    expect(bitrateText(bits)).toBe(text);
  });

  it.each([
    [0, ""],
    [null, ""],
    [5_240_000, "5.2 Mb/s"],
    [80_000, "0.1 Mb/s"],
  ])("network estimate %s → %j", (bits, text) => {
    expect(netText(bits)).toBe(text);
  });

  it.each([
    [1920, 1080, "1920x1080"],
    [320, 180, "320x180"],
    [0, 1080, ""],
    [1920, 0, ""],
  ])("resolution %i × %i → %j", (w, h, text) => {
    expect(resolutionText(w, h)).toBe(text);
  });

  it.each([
    [12.5, 60, { position: 12.5, duration: 60 }],
    [3, Number.POSITIVE_INFINITY, { position: 3, duration: 0 }], // live
    [Number.NaN, Number.NaN, { position: 0, duration: 0 }], // nothing loaded
  ])("position from an element at %s of %s", (currentTime, duration, expected) => {
    const video = { currentTime, duration } as HTMLVideoElement;
    expect(elementPosition(video)).toEqual(expected);
  });
});
