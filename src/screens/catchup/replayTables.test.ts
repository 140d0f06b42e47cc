import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FRESH_MS } from "../../core/catalogue";
import { PanelError } from "../../core/xtream";
import { ReplayTables } from "./replayTables";

const DELAY = 700;

function panel() {
  const asked: number[] = [];
  const pending: { sid: number; ok: (v: unknown) => void; fail: (e: unknown) => void }[] = [];
  const fetchTable = vi.fn(
    (sid: number) =>
      new Promise<unknown>((ok, fail) => {
        asked.push(sid);
        pending.push({ sid, ok, fail });
      }),
  );
  const answer = async (sid: number, value: unknown = { epg_listings: [sid] }) => {
    const at = pending.findIndex((p) => p.sid === sid);
    pending.splice(at, 1)[0].ok(value);
    await vi.advanceTimersByTimeAsync(0);
  };
  const fail = async (sid: number, err: unknown) => {
    const at = pending.findIndex((p) => p.sid === sid);
    pending.splice(at, 1)[0].fail(err);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { asked, fetchTable, answer, fail };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the selected channel's programme table", () => {
  it("is asked for only once the selection has rested for the delay", () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(101);
    expect(tables.getState()).toEqual({ sid: 101, phase: "loading" });
    vi.advanceTimersByTime(DELAY - 1);
    expect(p.asked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(p.asked).toEqual([101]);
  });

  it("asks once when the focus runs over fifty channels and rests on the last", () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    for (let sid = 1; sid <= 50; sid++) {
      tables.select(sid);
      vi.advanceTimersByTime(80);
    }
    expect(tables.getState().sid).toBe(50);
    vi.advanceTimersByTime(DELAY);
    expect(p.asked).toEqual([50]);
  });

  it("does not show an answer a later selection superseded, but keeps it for the visit", async () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(1);
    vi.advanceTimersByTime(DELAY);
    tables.select(2);
    await p.answer(1);
    expect(tables.getState()).toEqual({ sid: 2, phase: "loading" });
    vi.advanceTimersByTime(DELAY);
    await p.answer(2);
    expect(tables.getState()).toEqual({ sid: 2, phase: "ready", answer: { epg_listings: [2] } });
    // back on channel 1: shown at once, nothing asked
    tables.select(1);
    expect(tables.getState()).toEqual({ sid: 1, phase: "ready", answer: { epg_listings: [1] } });
    vi.advanceTimersByTime(10 * DELAY);
    expect(p.asked).toEqual([1, 2]);
  });

  it("shows a kept table again at once only while it is fresh; an older one is asked for anew", async () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(1);
    vi.advanceTimersByTime(DELAY);
    await p.answer(1);
    tables.select(2);
    vi.advanceTimersByTime(FRESH_MS - 1);
    tables.select(1);
    expect(tables.getState()).toMatchObject({ sid: 1, phase: "ready" });
    tables.select(2);
    vi.advanceTimersByTime(1);
    tables.select(1);
    expect(tables.getState()).toEqual({ sid: 1, phase: "loading" });
    vi.advanceTimersByTime(DELAY);
    expect(p.asked).toEqual([1, 2, 1]);
  });

  it("asks again for the table on screen once it is old, and shows it until the new one arrives", async () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(1);
    vi.advanceTimersByTime(DELAY);
    await p.answer(1, { epg_listings: ["old"] });
    tables.refreshShown();
    expect(p.asked).toEqual([1]);
    vi.advanceTimersByTime(FRESH_MS);
    tables.refreshShown();
    expect(p.asked).toEqual([1, 1]);
    // a refresh that fails leaves the table shown
    await p.fail(1, new Error("offline"));
    expect(tables.getState()).toEqual({ sid: 1, phase: "ready", answer: { epg_listings: ["old"] } });
    tables.refreshShown();
    await p.answer(1, { epg_listings: ["new"] });
    expect(tables.getState()).toEqual({ sid: 1, phase: "ready", answer: { epg_listings: ["new"] } });
  });

  it("reports a failure with its text key, keeps nothing, and asks again on retry", async () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(7);
    vi.advanceTimersByTime(DELAY);
    await p.fail(7, new PanelError("http", "linia nu e autorizata", 401));
    expect(tables.getState()).toEqual({ sid: 7, phase: "error", errorKey: "err_line_rejected" });
    tables.retry();
    expect(p.asked).toEqual([7, 7]);
    await p.fail(7, new Error("offline"));
    expect(tables.getState()).toMatchObject({ phase: "error", errorKey: "err_no_connection" });
    // a new visit to the channel asks again after the delay
    tables.select(8);
    tables.select(7);
    vi.advanceTimersByTime(DELAY);
    expect(p.asked).toEqual([7, 7, 7]);
  });

  it("asks nothing without a selection, and nothing more once closed", async () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.select(3);
    tables.select(null);
    expect(tables.getState()).toEqual({ sid: null, phase: "idle" });
    vi.advanceTimersByTime(DELAY);
    tables.select(4);
    tables.close();
    vi.advanceTimersByTime(DELAY);
    expect(p.asked).toEqual([]);
  });

  it("follows a changed delay from the next selection on", () => {
    const p = panel();
    const tables = new ReplayTables(p.fetchTable, DELAY);
    tables.setDelay(350);
    tables.select(9);
    vi.advanceTimersByTime(350);
    expect(p.asked).toEqual([9]);
  });
});
