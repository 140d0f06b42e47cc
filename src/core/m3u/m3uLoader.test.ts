// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi , onTestFinished } from "vitest";
import { delayed, html, stallBody, startM3uHost, text, type M3uHost, type Reply } from "../../../tests/fixtures/m3u/server";
import { startUnreachableHost } from "../../../tests/fixtures/lib/server";
import { startProxyStandIn } from "../../../tests/fixtures/xtream/proxy";
import { clearCatalogue } from "../catalogue/catalogue";
import { setExemptHost } from "../guard";
import { PanelError, errorKeyFor } from "../xtream/panelError";
import { loadM3u, reloadM3u, type M3uLineRef, type M3uList } from "./m3uLoader";

let host: M3uHost;

const ONE = "#EXTM3U\n#EXTINF:-1 group-title=\"Știri\",Unu\nhttp://s.velora.test/1.ts\n";
const TWO = "#EXTM3U\n#EXTINF:-1,Doi\nhttp://s.velora.test/2.ts\n#EXTINF:-1,Trei\nhttp://s.velora.test/3.ts\n";

beforeAll(async () => {
  host = await startM3uHost({ playlists: { "one.m3u": ONE, "two.m3u": TWO } });
});

afterAll(() => host.close());

beforeEach(() => {
  reloadM3u();
  host.setPlaylist("one.m3u", ONE);
  setExemptHost("127.0.0.1");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setExemptHost(null);
});

const line = (id: number, name: string): M3uLineRef => ({ url: host.listUrl(name), playlist: { id } });
const names = (list: M3uList) => list.map((e) => e.name);
const requestsFor = (name: string) => host.requests.filter((r) => r.path === "/list/" + name).length;

/** Lets the real event loop turn until `n` requests reached the host, then lets their answers travel. */
async function hostSaw(n: number): Promise<void> {
  while (host.requests.length < n) await new Promise((resolve) => setImmediate(resolve));
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
}

describe("loading a line's playlist", () => {
  it("fetches and parses it", async () => {
    const list = await loadM3u(line(1, "basic.m3u"));
    expect(names(list)).toEqual(["RO: Digi 24 HD", "Digi Sport 1 ᴴᴰ", "TV5Monde Europe 🇫🇷", "Hustler TV", "Fără grup"]);
    expect(list[0]).toEqual({ name: "RO: Digi 24 HD", url: host.origin + "/stream/1.ts", logo: "http://img.velora.test/digi24.png", group: "RO: Știri" });
  });

  it("reads an address with white space around it as the address itself", async () => {
    const list = await loadM3u({ url: "  " + host.listUrl("one.m3u") + "\n", playlist: { id: 1 } });
    expect(names(list)).toEqual(["Unu"]);
    expect(await loadM3u(line(1, "one.m3u"))).toBe(list);
  });

  it("gives an empty list for an error page served with status 200", async () => {
    expect(await loadM3u(line(1, "html-200.m3u"))).toEqual([]);
  });
});

describe("failures", () => {
  it.each<{ label: string; reply?: Reply; name?: string; status: number; key: string }>([
    { label: "the web server's HTML 404 page", name: "missing.m3u", status: 404, key: "err_panel_http" },
    { label: "the fetch proxy's failure answer", reply: text(599, "adresă internă refuzată"), status: 599, key: "err_panel_http" },
    { label: "a server error page", reply: html(500, "<h1>Internal Server Error</h1>"), status: 500, key: "err_panel_http" },
    { label: "a refused line", reply: text(403, "forbidden"), status: 403, key: "err_line_rejected" },
    { label: "an unauthorised line", reply: text(401, ""), status: 401, key: "err_line_rejected" },
  ])("$label is an HTTP error ($status), not an empty list", async ({ reply, name, status, key }) => {
    if (reply) host.script(reply);
    const error = await loadM3u(line(1, name ?? "one.m3u")).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PanelError);
    expect(error).toMatchObject({ name: "PanelError", cause: "http", status, message: `HTTP ${status} de la lista M3U` });
    expect(errorKeyFor(error)).toBe(key);
  });

  it("keeps no failure: the next call asks again", async () => {
    host.script(text(599, "adresă internă refuzată"));
    const before = requestsFor("one.m3u");
    await expect(loadM3u(line(1, "one.m3u"))).rejects.toMatchObject({ status: 599 });
    expect(names(await loadM3u(line(1, "one.m3u")))).toEqual(["Unu"]);
    expect(requestsFor("one.m3u") - before).toBe(2);
  });

  it("ends a guard refusal as a network error before any request", async () => {
    setExemptHost(null);
    const before = host.requests.length;
    const error = await loadM3u(line(1, "one.m3u")).catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "PanelError", cause: "network", message: "URL respins de garda anti-SSRF: " + host.listUrl("one.m3u") });
    expect(errorKeyFor(error)).toBe("err_no_connection");
    expect(host.requests.length).toBe(before);
  });

  it("ends a refused connection as a network error", async () => {
    const gone = await startUnreachableHost();
    onTestFinished(() => gone.close());
    const error = await loadM3u({ url: gone.origin + "/list/x.m3u", playlist: { id: 1 } }).catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "PanelError", cause: "network" });
    expect(errorKeyFor(error)).toBe("err_no_connection");
  });

  // The limit covers the body too: a host that sends the head and then goes
  // quiet must not hold the screen.
  it.each([
    { label: "the host's upper limit by default", timeoutMs: undefined, limit: 120_000, reply: stallBody(200, "#EXTM3U\n#EXTINF:-1,Unu\n") },
    { label: "a limit of the caller's", timeoutMs: 15_000, limit: 15_000, reply: stallBody(200, "#EXTM3U\n#EXTINF:-1,Unu\n") },
    { label: "the host's upper limit, for an answer whose head never comes", timeoutMs: undefined, limit: 120_000, reply: { kind: "never" } as Reply },
  ])("a body that stalls fails at $limit ms, not before: $label", async ({ timeoutMs, limit, reply }) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    host.script(reply);
    let settled = false;
    const before = host.requests.length;
    const pending = loadM3u(line(1, "one.m3u"), { timeoutMs }).then(
      () => "answered",
      (e: unknown) => e,
    ).finally(() => {
      settled = true;
    });
    await hostSaw(before + 1);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(error).toMatchObject({ name: "PanelError", cause: "network", message: `raspunsul nu a sosit intreg in ${limit} ms` });
    expect(errorKeyFor(error)).toBe("err_no_connection");
  });
});

describe("one request, one parse, per line and address", () => {
  it("shares one request between callers asking at the same moment", async () => {
    const before = requestsFor("two.m3u");
    const [a, b, c] = await Promise.all([loadM3u(line(1, "two.m3u")), loadM3u(line(1, "two.m3u")), loadM3u(line(1, "two.m3u"))]);
    expect(requestsFor("two.m3u") - before).toBe(1);
    expect(names(a)).toEqual(["Doi", "Trei"]);
    // The same parsed list, so views memoised on it do not recompute.
    expect(b).toBe(a);
    expect(c).toBe(a);
  });

  it("passes one failure to every caller that shared the request", async () => {
    host.script(text(599, "adresă internă refuzată"));
    const outcomes = await Promise.all([1, 2].map(() => loadM3u(line(1, "one.m3u")).catch((e: unknown) => e)));
    expect(outcomes.map((e) => (e as PanelError).status)).toEqual([599, 599]);
  });

  it("serves the parsed list again without asking until the user reloads", async () => {
    const before = requestsFor("one.m3u");
    const first = await loadM3u(line(1, "one.m3u"));
    host.setPlaylist("one.m3u", TWO);
    expect(await loadM3u(line(1, "one.m3u"))).toBe(first);
    expect(requestsFor("one.m3u") - before).toBe(1);

    reloadM3u();
    const reloaded = await loadM3u(line(1, "one.m3u"));
    expect(names(reloaded)).toEqual(["Doi", "Trei"]);
    expect(requestsFor("one.m3u") - before).toBe(2);
    expect(await loadM3u(line(1, "one.m3u"))).toBe(reloaded);
  });

  it("is cleared with the catalogue", async () => {
    const before = requestsFor("one.m3u");
    await loadM3u(line(1, "one.m3u"));
    host.setPlaylist("one.m3u", TWO);
    clearCatalogue();
    expect(names(await loadM3u(line(1, "one.m3u")))).toEqual(["Doi", "Trei"]);
    expect(requestsFor("one.m3u") - before).toBe(2);
  });

  it.each([
    { label: "another line", next: () => line(2, "two.m3u") },
    { label: "another line at the same address", next: () => line(2, "one.m3u") },
    { label: "the same line at a new address", next: () => line(1, "two.m3u") },
  ])("lets the list go when $label is loaded", async ({ next }) => {
    const before = host.requests.length;
    const first = await loadM3u(line(1, "one.m3u"));
    await loadM3u(next());
    const again = await loadM3u(line(1, "one.m3u"));
    expect(host.requests.length - before).toBe(3);
    expect(again).not.toBe(first);
    expect(again).toEqual(first);
  });
});

// An answer held back by a slow host can land after the user reloaded or
// picked another line; it must never take the place of the newer list.
describe("late answers", () => {
  async function heldBack(): Promise<{ late: Promise<M3uList>; before: number }> {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    host.script(delayed(5_000, text(200, ONE, "audio/x-mpegurl")));
    const before = host.requests.length;
    const late = loadM3u(line(1, "one.m3u"));
    await hostSaw(before + 1);
    return { late, before };
  }

  it("drops the answer of a request begun before a reload", async () => {
    const { late, before } = await heldBack();
    reloadM3u();
    host.setPlaylist("one.m3u", TWO);
    const fresh = await loadM3u(line(1, "one.m3u"));
    expect(names(fresh)).toEqual(["Doi", "Trei"]);

    await vi.advanceTimersByTimeAsync(5_000);
    // Its own caller still gets it; a screen drops a load that was replaced.
    expect(names(await late)).toEqual(["Unu"]);
    expect(await loadM3u(line(1, "one.m3u"))).toBe(fresh);
    expect(host.requests.length - before).toBe(2);
  });

  it("keeps nothing when the late answer lands before anyone asked again", async () => {
    const { late, before } = await heldBack();
    reloadM3u();
    await vi.advanceTimersByTimeAsync(5_000);
    await late;
    host.setPlaylist("one.m3u", TWO);
    expect(names(await loadM3u(line(1, "one.m3u")))).toEqual(["Doi", "Trei"]);
    expect(host.requests.length - before).toBe(2);
  });

  it("does not share a request begun before a reload", async () => {
    const { late, before } = await heldBack();
    reloadM3u();
    const fresh = loadM3u(line(1, "one.m3u"));
    expect(fresh).not.toBe(late);
    await hostSaw(before + 2);
    await vi.advanceTimersByTimeAsync(5_000);
    await Promise.all([late, fresh]);
    expect(host.requests.length - before).toBe(2);
  });

  it("drops the answer of the line the user left", async () => {
    const { late, before } = await heldBack();
    const other = await loadM3u(line(2, "two.m3u"));
    await vi.advanceTimersByTimeAsync(5_000);
    await late;
    expect(await loadM3u(line(2, "two.m3u"))).toBe(other);
    expect(host.requests.length - before).toBe(2);
  });
});

describe("through the host's fetch proxy", () => {
  it("asks for the host's upper limit of 120 s, and reads its failure answer as an HTTP error", async () => {
    const proxy = await startProxyStandIn();
    try {
      vi.stubGlobal("appNative", { available: true, log: () => Promise.resolve(null) });
      vi.stubGlobal("__VELORA_HOST__", { schemeUrl: () => proxy.base });
      vi.resetModules();
      // A fresh page: the proxy's base address is read once per page.
      const guard = await import("../guard");
      const loader = await import("./m3uLoader");
      guard.setExemptHost("127.0.0.1");
      expect(names(await loader.loadM3u(line(1, "two.m3u")))).toEqual(["Doi", "Trei"]);
      expect(await loader.loadM3u(line(1, "two.m3u"), { timeoutMs: 15_000 })).toHaveLength(2); // held: not asked again
      expect(proxy.limits()).toEqual([120_000]);

      // The proxy could not reach the address and answers 599.
      const gone = await startUnreachableHost();
      onTestFinished(() => gone.close());
      const error = await loader.loadM3u({ url: gone.origin + "/list/x.m3u", playlist: { id: 1 } }).catch((e: unknown) => e);
      expect(error).toMatchObject({ name: "PanelError", cause: "http", status: 599 });
      expect(errorKeyFor(error)).toBe("err_panel_http");
    } finally {
      await proxy.close();
    }
  });
});
