import { describe, expect, it } from "vitest";
import { formatTime } from "./formatTime";

describe("formatTime", () => {
  it.each<[number, string]>([
    // not a time: the start
    [-5, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
    [0, "0:00"],
    // minutes are not padded, seconds are
    [9.9, "0:09"],
    [75, "1:15"],
    [3599, "59:59"],
    // an hour and over: minutes padded too
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [36000 + 59, "10:00:59"],
  ])("%s s → %s", (secs, text) => {
    expect(formatTime(secs)).toBe(text);
  });
});
