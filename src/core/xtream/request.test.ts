// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it, vi , onTestFinished } from "vitest";
import { html, json, startPanel, text, type Panel } from "../../../tests/fixtures/xtream/server";
import { startUnreachableHost } from "../../../tests/fixtures/lib/server";
import { setExemptHost } from "../guard";
import { PanelError, errorKeyFor } from "./panelError";
import { maskAddress, repairJson, xtreamRequest } from "./request";
import type { XtreamSession } from "./session";

let panel: Panel;

beforeAll(async () => {
  panel = await startPanel();
});

afterAll(() => panel.close());

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  setExemptHost(null);
});

function session(username: string): XtreamSession {
  return username === "tok"
    ? { baseUrl: panel.url, username, password: "", token: panel.token }
    : { baseUrl: panel.url, username, password: panel.password };
}

/** Runs one request against the panel on loopback and counts what reached it. */
async function run(username: string, action = "get_live_categories", extra = "") {
  setExemptHost("127.0.0.1");
  const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const before = panel.requests.length;
  const outcome = await xtreamRequest(session(username), action, extra).then(
    (value) => ({ value, error: undefined }),
    (error: unknown) => ({ value: undefined, error }),
  );
  return { ...outcome, attempts: panel.requests.length - before, warnings: warn.mock.calls };
}

describe("repairJson", () => {
  it.each([
    // left alone
    { label: "no backslash", text: '{"a":"b"}', want: '{"a":"b"}' },
    { label: "a tab escape", text: '{"a":"x\\ty"}', want: '{"a":"x\\ty"}' },
    { label: "every valid escape", text: '"\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0218"', want: '"\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0218"' },
    { label: "an escaped backslash before d", text: '"C:\\\\dir"', want: '"C:\\\\dir"' },
    { label: "a backslash at the very end", text: '"abc\\', want: '"abc\\' },
    // doubled
    { label: "a backslash before d", text: '{"a":"C:\\dir"}', want: '{"a":"C:\\\\dir"}' },
    { label: "an escaped backslash, then a lone one", text: '"\\\\\\d"', want: '"\\\\\\\\d"' },
    { label: "lone ones beside valid ones", text: '"\\d\\n\\/\\x\\u00e9"', want: '"\\\\d\\n\\/\\\\x\\u00e9"' },
    { label: "a lone one before a letter and one at the end", text: '"\\q"\\', want: '"\\\\q"\\' },
  ])("$label", ({ text, want }) => {
    expect(repairJson(text)).toBe(want);
  });

  it("keeps the backslash in the parsed text", () => {
    expect(JSON.parse(repairJson('{"path":"C:\\data\\video","url":"http:\\/\\/x"}'))).toEqual({ path: "C:\\data\\video", url: "http://x" });
    expect(JSON.parse(repairJson('{"a":"x\\ty"}'))).toEqual({ a: "x\ty" });
  });
});

describe("maskAddress", () => {
  it("hides passwords and tokens but keeps the user name", () => {
    expect(maskAddress("http://p.test/player_api.php?username=ana&password=s3cr%26t&action=x")).toBe("http://p.test/player_api.php?username=ana&password=***&action=x");
    expect(maskAddress("http://p.test/player_api.php?username=ana&TOKEN=abc")).toBe("http://p.test/player_api.php?username=ana&TOKEN=***");
  });
});

describe("xtreamRequest against the fixture panel", () => {
  it("sends the credentials and the action, and answers the parsed JSON", async () => {
    const { value, attempts } = await run("ana", "get_vod_info", "&vod_id=1001");
    expect(attempts).toBe(1);
    const req = panel.requests.at(-1)!;
    expect(req.path).toBe("/player_api.php");
    expect(req.url).toBe(`/player_api.php?username=ana&password=${panel.password}&action=get_vod_info&vod_id=1001`);
    expect(value).toMatchObject({ info: { name: "Moromeții 2" }, movie_data: { stream_id: 1001 } });
  });

  it("asks for the login answer without an action, whatever the extra text", async () => {
    const { value } = await run("ana", "", "&category_id=1");
    expect(panel.requests.at(-1)!.url).toBe(`/player_api.php?username=ana&password=${panel.password}`);
    expect(value).toMatchObject({ user_info: { auth: 1, status: "Active" }, server_info: { server_protocol: "http" } });
  });

  it("uses token= on a token line", async () => {
    const { value } = await run("tok", "get_live_categories");
    expect(panel.requests.at(-1)!.url).toBe(`/player_api.php?username=tok&token=${panel.token}&action=get_live_categories`);
    expect(Array.isArray(value)).toBe(true);
  });

  it("repairs the lone backslashes of a broken panel", async () => {
    const { value, attempts } = await run("broken", "get_live_categories");
    expect(attempts).toBe(1);
    expect((value as { category_name: string }[])[0].category_name).toBe("RO: Știri \\d");
  });

  it("waits for a slow panel", async () => {
    const { value, error } = await run("slow", "get_vod_categories");
    expect(error).toBeUndefined();
    expect(value).toHaveLength(3);
  });

  it("tries once more after a failed attempt", async () => {
    panel.script(html(502, "<h1>Bad Gateway</h1>"));
    const { value, attempts } = await run("ana", "get_series_categories");
    expect(attempts).toBe(2);
    expect(value).toHaveLength(2);
  });

  it.each([
    { label: "an HTTP error page", user: "error500", cause: "http", status: 500, message: "HTTP 500 de la panou", attempts: 2, key: "err_panel_http" },
    { label: "an expired line (auth \"0\")", user: "expired", cause: "http", status: 401, message: "linia nu e autorizata", attempts: 2, key: "err_line_rejected" },
    { label: "a wrong password (auth 0)", user: "ana", password: "wrong", cause: "http", status: 401, message: "linia nu e autorizata", attempts: 2, key: "err_line_rejected" },
    { label: "an error in a 200 body", user: "banned", cause: "http", status: 403, message: "Acces interzis: linie suspendată", attempts: 2, key: "err_line_rejected" },
    { label: "an HTML page with status 200", user: "html", cause: "invalid-data", status: undefined, message: expect.any(String), attempts: 1, key: "err_bad_data" },
  ])("$label ends as $cause after $attempts attempt(s)", async ({ user, password, cause, status, message, attempts, key }) => {
    setExemptHost("127.0.0.1");
    const before = panel.requests.length;
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const line = { baseUrl: panel.url, username: user, password: password ?? panel.password };
    const error = await xtreamRequest(line, "get_live_streams").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PanelError);
    expect(error).toMatchObject({ name: "PanelError", cause, message });
    expect((error as PanelError).status).toBe(status);
    expect(panel.requests.length - before).toBe(attempts);
    expect(errorKeyFor(error)).toBe(key);
  });

  it.each([
    { label: "an error with its message", reply: { error: "Hopa", message: "ceva  " }, message: "Hopa: ceva", status: 401 },
    { label: "an error without a message", reply: { error: "Hopa" }, message: "Hopa:", status: 401 },
    { label: "an error with a text status", reply: { error: 1, message: "x", status: "500" }, message: "1: x", status: 401 },
    { label: "an error with a numeric status", reply: { error: true, message: "limit", status: 429 }, message: "true: limit", status: 429 },
  ])("reads $label from the body", async ({ reply, message, status }) => {
    panel.script(json(reply), json(reply));
    const { error, warnings } = await run("ana");
    expect(error).toMatchObject({ cause: "http", message, status });
    expect(warnings[0][0]).toBe("[xtream] panoul a raspuns 200 cu eroare in corp:");
  });

  it.each([
    { label: "a false error", reply: { error: false, user_info: { auth: 1 } } },
    { label: "an empty error", reply: { error: "", data: [] } },
    { label: "user_info without auth", reply: { user_info: {} } },
    { label: "user_info as null", reply: { user_info: null } },
    { label: "a list", reply: [{ error: "inside a list is data" }] },
  ])("accepts $label", async ({ reply }) => {
    panel.script(json(reply));
    const { value, attempts } = await run("ana");
    expect(value).toEqual(reply);
    expect(attempts).toBe(1);
  });

  it.each([
    { auth: 0, refused: true },
    { auth: "0", refused: true },
    { auth: null, refused: true }, // reads as the number 0
    { auth: "", refused: true },
    { auth: 1, refused: false },
    { auth: "1", refused: false },
    { auth: "yes", refused: false },
  ])("auth $auth refused: $refused", async ({ auth, refused }) => {
    const reply = { user_info: { auth } };
    panel.script(json(reply));
    if (refused) panel.script(json(reply));
    const { error } = await run("ana");
    expect(error === undefined).toBe(!refused);
    if (refused) expect(error).toMatchObject({ cause: "http", status: 401 });
  });

  it("does not retry data that is not JSON, and logs it without the password", async () => {
    panel.script(text(200, '{"a":'));
    const { error, attempts, warnings } = await run("ana");
    expect(attempts).toBe(1);
    expect(error).toMatchObject({ cause: "invalid-data" });
    expect((error as Error).message).not.toBe("");
    expect(warnings).toHaveLength(1);
    expect(warnings[0][0]).toBe("[xtream] JSON invalid de la panou:");
    expect(String(warnings[0][2])).toContain("username=ana&password=***");
    expect(warnings.flat().join(" ")).not.toContain(panel.password);
  });

  it("reports the proxy's failure answer as an HTTP error", async () => {
    panel.script(text(599, "adresă internă refuzată"), text(599, "adresă internă refuzată"));
    const { error } = await run("ana");
    expect(error).toMatchObject({ cause: "http", status: 599 });
    expect(errorKeyFor(error)).toBe("err_panel_http");
  });

  it("ends a guard refusal as a network error after two tries", async () => {
    const before = panel.requests.length;
    const error = await xtreamRequest(session("ana"), "get_live_categories").catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "PanelError", cause: "network" });
    expect((error as Error).message).toBe("URL respins de garda anti-SSRF: " + panel.url + `player_api.php?username=ana&password=${panel.password}&action=get_live_categories`);
    expect(panel.requests.length).toBe(before);
    expect(errorKeyFor(error)).toBe("err_no_connection");
  });

  it("ends a refused connection as a network error", async () => {
    const gone = await startUnreachableHost();
    onTestFinished(() => gone.close());
    setExemptHost("127.0.0.1");
    const error = await xtreamRequest({ baseUrl: gone.origin + "/", username: "a", password: "b" }, "get_live_categories").catch((e: unknown) => e);
    expect(error).toMatchObject({ cause: "network" });
    expect(errorKeyFor(error)).toBe("err_no_connection");
  });

  // A panel that sends the head and then goes quiet would hold the screen
  // forever: the body is given up once no byte came for the panel time-out.
  it("gives up on a body that stops arriving, then tries once more", async () => {
    setExemptHost("127.0.0.1");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const before = panel.requests.length;
    const pending = xtreamRequest(session("stall"), "get_live_categories").catch((e: unknown) => e);
    const reached = async (n: number) => {
      while (panel.requests.length < before + n) await new Promise((resolve) => setImmediate(resolve));
      // let the head reach the client before the clock moves
      for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
    };
    await reached(1);
    await vi.advanceTimersByTimeAsync(12_000);
    await vi.advanceTimersByTimeAsync(500);
    await reached(2);
    await vi.advanceTimersByTimeAsync(12_000);
    const error = await pending;
    expect(error).toMatchObject({ name: "PanelError", cause: "network" });
    expect(panel.requests.length - before).toBe(2);
  });

});

/** Waits, on the real event loop, until the panel has seen `n` more requests and the head can reach the page. */
async function reachedPanel(target: Panel, before: number, n: number): Promise<void> {
  while (target.requests.length < before + n) await new Promise((resolve) => setImmediate(resolve));
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
}

// One limit covers the head and the whole body of an attempt, as the host's
// limit does for the same request.
describe("time limits of one attempt", () => {
  it.each([
    // whole lists: the host's upper limit
    { action: "get_live_streams", limit: 120_000 },
    { action: "get_vod_streams", limit: 120_000 },
    { action: "get_series", limit: 120_000 },
    // everything else: the panel's own
    { action: "", limit: 12_000 },
    { action: "get_live_categories", limit: 12_000 },
    { action: "get_vod_categories", limit: 12_000 },
    { action: "get_series_categories", limit: 12_000 },
    { action: "get_vod_info", limit: 12_000 },
    { action: "get_series_info", limit: 12_000 },
    { action: "get_short_epg", limit: 12_000 },
    { action: "get_simple_data_table", limit: 12_000 },
  ])("$action: a body that stops arriving fails at $limit ms, not before, in each of two attempts 500 ms apart", async ({ action, limit }) => {
    setExemptHost("127.0.0.1");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const before = panel.requests.length;
    let settled = false;
    const pending = xtreamRequest(session("stall"), action).then(
      () => undefined,
      (e: unknown) => e,
    ).finally(() => {
      settled = true;
    });
    await reachedPanel(panel, before, 1);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect([settled, panel.requests.length - before]).toEqual([false, 1]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(499);
    expect(panel.requests.length - before).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await reachedPanel(panel, before, 2);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(error).toMatchObject({ name: "PanelError", cause: "network", message: `raspunsul nu a sosit intreg in ${limit} ms` });
    expect(panel.requests.length - before).toBe(2);
  });

  // The host hands over a large list only once it holds all of it, so its
  // head comes late; here the panel holds every answer back for a minute.
  describe("an answer that arrives whole after a minute", () => {
    let held: Panel;

    beforeAll(async () => {
      held = await startPanel({ slowMs: 60_000 });
    });

    afterAll(() => held.close());

    const ask = (action: string) => {
      setExemptHost("127.0.0.1");
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const before = held.requests.length;
      const outcome = xtreamRequest({ baseUrl: held.url, username: "slow", password: held.password }, action).then(
        (value) => (Array.isArray(value) && value.length > 0 ? "list" : "empty"),
        (e: unknown) => (e as PanelError).cause,
      );
      return { before, outcome };
    };

    it.each(["get_live_streams", "get_vod_streams", "get_series"])("%s: the list arrives within its limit, in one attempt", async (action) => {
      const { before, outcome } = ask(action);
      await reachedPanel(held, before, 1);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(await outcome).toBe("list");
      expect(held.requests.length - before).toBe(1);
    });

    it("get_live_categories: fails after two attempts of 12 s", async () => {
      const { before, outcome } = ask("get_live_categories");
      await reachedPanel(held, before, 1);
      await vi.advanceTimersByTimeAsync(12_000);
      await vi.advanceTimersByTimeAsync(500);
      await reachedPanel(held, before, 2);
      await vi.advanceTimersByTimeAsync(12_000);
      expect(await outcome).toBe("network");
      expect(held.requests.length - before).toBe(2);
    });
  });
});

describe("errorKeyFor", () => {
  it.each([
    { label: "invalid data", err: new PanelError("invalid-data", "x"), key: "err_bad_data" },
    { label: "invalid data with a status", err: new PanelError("invalid-data", "x", 401), key: "err_bad_data" },
    { label: "http 401", err: new PanelError("http", "x", 401), key: "err_line_rejected" },
    { label: "http 403", err: new PanelError("http", "x", 403), key: "err_line_rejected" },
    { label: "http 400", err: new PanelError("http", "x", 400), key: "err_panel_http" },
    { label: "http 402", err: new PanelError("http", "x", 402), key: "err_panel_http" },
    { label: "http 404", err: new PanelError("http", "x", 404), key: "err_panel_http" },
    { label: "http 500", err: new PanelError("http", "x", 500), key: "err_panel_http" },
    { label: "http 599", err: new PanelError("http", "x", 599), key: "err_panel_http" },
    { label: "http without a status", err: new PanelError("http", "x"), key: "err_panel_http" },
    { label: "network", err: new PanelError("network", "x"), key: "err_no_connection" },
    { label: "a plain error", err: new Error("boom"), key: "err_no_connection" },
    { label: "a type error", err: new TypeError("fetch failed"), key: "err_no_connection" },
    { label: "a text", err: "boom", key: "err_no_connection" },
    { label: "null", err: null, key: "err_no_connection" },
    { label: "undefined", err: undefined, key: "err_no_connection" },
    { label: "a panel error from another copy of the module", err: { name: "PanelError", cause: "http", status: 403 }, key: "err_line_rejected" },
    { label: "an error with a cause of its own", err: Object.assign(new Error("x"), { cause: "http", status: 401 }), key: "err_no_connection" },
  ])("$label → $key", ({ err, key }) => {
    expect(errorKeyFor(err)).toBe(key);
  });

  it("PanelError carries its fields", () => {
    const err = new PanelError("http", "HTTP 500 de la panou", 500);
    expect(err).toBeInstanceOf(Error);
    expect({ name: err.name, message: err.message, cause: err.cause, status: err.status }).toEqual({ name: "PanelError", message: "HTTP 500 de la panou", cause: "http", status: 500 });
    expect("status" in new PanelError("network", "x")).toBe(false);
  });
});
