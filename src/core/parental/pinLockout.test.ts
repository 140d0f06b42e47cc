import { describe, expect, it } from "vitest";
import { failureCount, lockoutLeftMs, lockoutSeconds, recordRightPin, recordWrongPin } from "./pinLockout";

describe("lockoutSeconds", () => {
  it.each([
    [0, 0],
    [1, 0],
    [2, 0], // the last free try
    [3, 2], // first lock-out
    [4, 4],
    [5, 8],
    [6, 16],
    [7, 30], // 32 is capped
    [12, 30],
  ])("after %i wrong entries → %i s", (failures, seconds) => {
    expect(lockoutSeconds(failures)).toBe(seconds);
  });
});

describe("per-subject record", () => {
  it("keeps counts apart per subject and forgets them on a right PIN", () => {
    const t0 = 1_000_000;
    for (let i = 0; i < 3; i++) recordWrongPin("a", t0);
    recordWrongPin("b", t0);
    expect([failureCount("a"), lockoutLeftMs("a", t0 + 1999), lockoutLeftMs("a", t0 + 2000)]).toEqual([3, 1, 0]);
    expect([failureCount("b"), lockoutLeftMs("b", t0)]).toEqual([1, 0]);
    recordRightPin("a");
    expect([failureCount("a"), lockoutLeftMs("a", t0)]).toEqual([0, 0]);
  });
});
