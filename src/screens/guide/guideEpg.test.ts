import { afterEach, describe, expect, it, vi } from "vitest";
import { EPG_RETRY_MS, GuideEpg } from "./guideEpg";

/** A panel whose answers the test settles one by one. */
function panel() {
  const asked: number[] = [];
  const pending = new Map<number, { ok: (v: unknown) => void; fail: (e: unknown) => void }>();
  const fetchTable = (sid: number) =>
    new Promise<unknown>((ok, fail) => {
      asked.push(sid);
      pending.set(sid, { ok, fail });
    });
  const settle = async (sid: number, how: "ok" | "fail", value: unknown = { epg_listings: [{ title: "", start_timestamp: 100, stop_timestamp: 200 }] }) => {
    const p = pending.get(sid);
    if (!p) throw new Error(`no request for ${sid}`);
    pending.delete(sid);
    if (how === "ok") p.ok(value);
    else p.fail(new Error("panel down"));
    // the answer lands after its promise chain has run
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { asked, fetchTable, settle };
}

describe("the guide's programme tables", () => {
  it("asks for at most four at once and the next as one settles", async () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable);
    for (let i = 0; i < 10; i++) epg.ensure(100 + i, i);
    expect(p.asked).toEqual([100, 101, 102, 103]);
    await p.settle(101, "ok");
    expect(p.asked).toEqual([100, 101, 102, 103, 104]);
    expect(epg.get(101)).toEqual([{ start: 100, stop: 200, title: "" }]);
  });

  it("asks once per channel, however often its row is drawn", () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable);
    epg.ensure(7, 0);
    epg.ensure(7, 0);
    expect(p.asked).toEqual([7]);
    expect(epg.isRunning(7)).toBe(true);
    expect(epg.get(7)).toBeUndefined();
  });

  it("serves the rows nearest the view first, and not the rows scrolled past", async () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable, { max: 1 });
    epg.ensure(1, 0);
    // rows 1..6 drawn while row 0's table is on its way
    for (let i = 1; i <= 6; i++) epg.ensure(1 + i, i);
    // the view moved on to row 5; rows 1 and 2 left the drawing
    epg.setCentre(5);
    epg.release(2, 1);
    epg.release(3, 2);
    await p.settle(1, "ok");
    await p.settle(6, "ok");
    await p.settle(5, "ok");
    await p.settle(7, "ok");
    await p.settle(4, "ok");
    // row 5 itself, then rows 4 and 6 (the upper first), then row 3
    expect(p.asked).toEqual([1, 6, 5, 7, 4]);
  });

  it("ties on distance go to the upper row", () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable, { max: 1 });
    epg.ensure(99, 50);
    epg.setCentre(10);
    epg.ensure(12, 12);
    epg.ensure(8, 8);
    expect(p.asked).toEqual([99]);
    return p.settle(99, "ok").then(() => expect(p.asked).toEqual([99, 8]));
  });

  it("tells only the row whose table arrived", async () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable);
    const heardA = vi.fn();
    const heardB = vi.fn();
    epg.subscribe(1, heardA);
    epg.subscribe(2, heardB);
    epg.ensure(1, 0);
    epg.ensure(2, 1);
    await p.settle(2, "ok");
    expect(heardA).not.toHaveBeenCalled();
    expect(heardB).toHaveBeenCalledTimes(1);
  });

  it("leaves a failed row empty, and asks again on a draw a minute later", async () => {
    let now = 1_000_000;
    const p = panel();
    const epg = new GuideEpg(p.fetchTable, { now: () => now });
    epg.ensure(3, 0);
    await p.settle(3, "fail");
    expect(epg.get(3)).toEqual([]);
    now += EPG_RETRY_MS - 1;
    epg.ensure(3, 0);
    expect(p.asked).toEqual([3]);
    now += 1;
    epg.ensure(3, 0);
    expect(p.asked).toEqual([3, 3]);
    await p.settle(3, "ok");
    expect(epg.get(3)).toHaveLength(1);
    // a table that arrived is never asked for again
    now += 10 * EPG_RETRY_MS;
    epg.ensure(3, 0);
    expect(p.asked).toEqual([3, 3]);
  });

  describe("on a clock of its own", () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it("asks again for a failed row that stays drawn once its minute is up, with no redraw, and not for one that left", async () => {
      vi.useFakeTimers();
      const p = panel();
      const epg = new GuideEpg(p.fetchTable);
      epg.ensure(3, 0);
      epg.ensure(4, 1);
      await p.settle(3, "fail");
      await p.settle(4, "fail");
      epg.release(4, 1);
      vi.advanceTimersByTime(EPG_RETRY_MS - 1);
      expect(p.asked).toEqual([3, 4]);
      vi.advanceTimersByTime(1);
      expect(p.asked).toEqual([3, 4, 3]);
      // once closed, a failure waits for nothing
      await p.settle(3, "fail");
      epg.close();
      vi.advanceTimersByTime(10 * EPG_RETRY_MS);
      expect(p.asked).toEqual([3, 4, 3]);
    });
  });

  it("a channel listed twice: each row's wish stands on its own, and one request serves both", async () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable, { max: 1 });
    const heard = vi.fn();
    epg.subscribe(5, heard);
    epg.ensure(99, 0);
    epg.ensure(5, 3);
    epg.ensure(5, 20);
    // the lower row scrolls away; the upper one still waits for the table
    epg.release(5, 20);
    await p.settle(99, "ok");
    expect(p.asked).toEqual([99, 5]);
    await p.settle(5, "ok");
    expect(epg.get(5)).toHaveLength(1);
    expect(heard).toHaveBeenCalledTimes(1);
    epg.ensure(5, 20);
    expect(p.asked).toEqual([99, 5]);
  });

  it("asks nothing for a channel without a usable id", () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable);
    epg.ensure(0, 0);
    epg.ensure(Number.NaN, 1);
    expect(p.asked).toEqual([]);
  });

  it("once closed asks nothing more and ignores late answers", async () => {
    const p = panel();
    const epg = new GuideEpg(p.fetchTable, { max: 1 });
    const heard = vi.fn();
    epg.subscribe(1, heard);
    epg.ensure(1, 0);
    epg.ensure(2, 1);
    epg.close();
    await p.settle(1, "ok");
    expect(p.asked).toEqual([1]);
    expect(epg.get(1)).toBeUndefined();
    expect(heard).not.toHaveBeenCalled();
  });
});
