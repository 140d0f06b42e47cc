import { describe, expect, it } from "vitest";
import { continueStep, resumeFits, resumeSeconds } from "./continueSave";
import { LANDING_GRACE_MS, PendingResume } from "./pendingResume";
import type { ResumeInfo } from "./playerTypes";

const FILM: ResumeInfo = { kind: "movie", id: 7, name: "Film", poster: "http://img.example.com/7.jpg", ext: "mp4", linie: "http://panel.example.com|u" };
const URL = "http://panel.example.com/movie/u/p/7.mp4";

describe("continue-watching saves", () => {
  it.each([
    // label, position s, duration s, step
    ["no duration (live) does nothing", 120, 0, "none"],
    ["at 9 s removes", 9, 600, "remove"],
    ["just under 10 s removes", 9.999, 600, "remove"],
    ["at 10 s saves", 10, 600, "save"],
    ["at exactly 95 % saves", 570, 600, "save"],
    ["past 95 % removes", 570.6, 600, "remove"],
  ])("%s", (_label, position, duration, kind) => {
    expect(continueStep(FILM, URL, position, duration).kind).toBe(kind);
  });

  it("saves whole milliseconds with the resume fields, the line included", () => {
    expect(continueStep(FILM, URL, 123.4567, 600.0009)).toEqual({
      kind: "save",
      item: { ...FILM, url: URL, positionMs: 123456, durationMs: 600000 },
    });
  });
});

describe("resume points", () => {
  it.each([
    // stored position ms, resume at s
    [8_000, 0], // ignored: the film starts at 0
    [10_000, 0], // not above the threshold
    [12_000, 12],
  ])("a stored position of %i ms resumes at %s s", (positionMs, seconds) => {
    expect(resumeSeconds({ positionMs })).toBe(seconds);
  });

  it.each([
    // point, duration, applied
    [12, 600, true],
    [594.9, 600, true], // just outside the last 5 s
    [595, 600, false], // within the last 5 s
    [12, Number.NaN, false], // duration not known
    [12, Number.POSITIVE_INFINITY, false],
    [0, 600, false],
  ])("resume at %s s of %s s applies: %s", (point, duration, applied) => {
    expect(resumeFits(point, duration)).toBe(applied);
  });
});

describe("a pending resume seek", () => {
  it("blocks saves until issued, and after that until it lands", () => {
    const seek = new PendingResume(300);
    expect(seek.due()).toBe(300);
    expect(seek.blocksSave(0, 1_000)).toBe(true); // the stream is not ready yet
    seek.issued(1_000);
    expect(seek.due()).toBe(0);
    expect(seek.blocksSave(0.5, 1_200)).toBe(true); // on its way
    expect(seek.blocksSave(299, 1_400)).toBe(false); // landed
    expect(seek.blocksSave(0.5, 1_600)).toBe(false); // and stays landed
  });

  it("gives up on a seek that never lands, leaving playback at the start", () => {
    const seek = new PendingResume(300);
    seek.issued(1_000);
    expect(seek.blocksSave(3, 1_000 + LANDING_GRACE_MS - 1)).toBe(true);
    expect(seek.blocksSave(3, 1_000 + LANDING_GRACE_MS)).toBe(false);
  });

  it("blocks nothing without a resume point, or once the element applied it", () => {
    expect(new PendingResume(0).blocksSave(0, 0)).toBe(false);
    const seek = new PendingResume(300);
    seek.settle();
    expect([seek.due(), seek.blocksSave(0, 0)]).toEqual([0, false]);
  });
});
