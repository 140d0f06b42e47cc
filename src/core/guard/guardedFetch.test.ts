// @vitest-environment node
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { never, send, stallBody, text } from "../../../tests/fixtures/lib/replies";
import { startServer, type FixtureServer } from "../../../tests/fixtures/lib/server";
import { LARGE_SETS, generateCatalogue, generateM3u, startM3uHost, type M3uHost } from "../../../tests/fixtures/m3u/server";
import { parseM3u } from "../m3u";
import { CORPUS_DIR } from "../../testing/corpus";
import { guardedFetch, guardedFetchText } from "./guardedFetch";
import { setExemptHost } from "./hostGuard";

let host: M3uHost;
let slow: FixtureServer;

beforeAll(async () => {
  host = await startM3uHost({ playlists: { "extra.m3u": "#EXTM3U\n#EXTINF:-1,Extra\nhttp://x.velora.test/1\n" } });
  slow = await startServer([
    { method: "GET", path: "/hang", handler: (_req, res) => send(res, never()) },
    { method: "GET", path: "/stall", handler: (_req, res) => send(res, stallBody(200, "#EXTM3U\n")) },
    { method: "*", path: /^\/proxy/, handler: (_req, res) => send(res, text(200, "#EXTM3U\n")) },
  ]);
});

afterAll(async () => {
  await host.close();
  await slow.close();
});

afterEach(() => {
  setExemptHost(null);
  vi.unstubAllGlobals();
});

describe("guardedFetch", () => {
  it("refuses an internal address before any request", async () => {
    const url = host.listUrl("basic.m3u");
    const before = host.requests.length;
    await expect(guardedFetch(url)).rejects.toThrow(new Error("URL respins de garda anti-SSRF: " + url));
    expect(host.requests.length).toBe(before);
  });

  it("fetches the exempt host with a GET", async () => {
    setExemptHost("127.0.0.1");
    const res = await guardedFetch(host.listUrl("extra.m3u"), 15_000);
    expect(res.status).toBe(200);
    expect(parseM3u(await res.text())).toEqual([{ name: "Extra", url: "http://x.velora.test/1" }]);
    expect(host.requests.at(-1)?.method).toBe("GET");
  });

  it("aborts when no answer arrives within the time-out", async () => {
    setExemptHost("127.0.0.1");
    await expect(guardedFetch(slow.origin + "/hang", 100)).rejects.toHaveProperty("name", "AbortError");
  });

  it("lets the caller end a body that stalls after the head", async () => {
    setExemptHost("127.0.0.1");
    const caller = new AbortController();
    const res = await guardedFetch(slow.origin + "/stall", 5_000, caller.signal);
    expect(res.status).toBe(200);
    const body = res.text();
    caller.abort();
    await expect(body).rejects.toBeDefined();
  });

  it("hands its default time-out of 12 s to the host's fetch proxy", async () => {
    vi.stubGlobal("appNative", { available: true, log: () => Promise.resolve(null) });
    vi.stubGlobal("__VELORA_HOST__", { schemeUrl: () => slow.origin + "/proxy/" });
    vi.resetModules();
    const fresh = await import("./guardedFetch");
    const target = "http://lists.example.com/tv.m3u";
    await (await fresh.guardedFetch(target)).text();
    expect(slow.requests.at(-1)!.url).toBe("/proxy/?u=" + encodeURIComponent(target) + "&t=12000");
    await fresh.guardedFetchText(target);
    expect(slow.requests.at(-1)!.url).toBe("/proxy/?u=" + encodeURIComponent(target) + "&t=12000");
  });

  it("hands its time-out to the host's fetch proxy", async () => {
    vi.stubGlobal("appNative", { available: true, log: () => Promise.resolve(null) });
    vi.stubGlobal("__VELORA_HOST__", { schemeUrl: () => slow.origin + "/proxy/" });
    vi.resetModules();
    const fresh = await import("./guardedFetch");
    const target = "http://lists.example.com/tv.m3u?user=a&pass=b";
    const res = await fresh.guardedFetch(target, 15_000);
    expect(await res.text()).toBe("#EXTM3U\n");
    const req = slow.requests.at(-1)!;
    expect(req.method).toBe("GET");
    expect(req.url).toBe("/proxy/?u=" + encodeURIComponent(target) + "&t=15000");
  });
});

describe("guardedFetchText", () => {
  it("refuses an internal address before any request", async () => {
    const url = host.listUrl("basic.m3u");
    const before = host.requests.length;
    await expect(guardedFetchText(url)).rejects.toThrow(new Error("URL respins de garda anti-SSRF: " + url));
    expect(host.requests.length).toBe(before);
  });

  it("reads the whole body as text, with its fingerprint when asked", async () => {
    setExemptHost("127.0.0.1");
    const plain = await guardedFetchText(host.listUrl("extra.m3u"), 15_000);
    expect(plain).toEqual({ status: 200, ok: true, text: "#EXTM3U\n#EXTINF:-1,Extra\nhttp://x.velora.test/1\n" });
    const proxied = await guardedFetchText(slow.origin + "/proxy/x", 15_000, { digest: true });
    // SHA-256 of the eight bytes "#EXTM3U\n"
    expect(proxied).toEqual({ status: 200, ok: true, text: "#EXTM3U\n", digest: "144659b48f342d02b9298907ab32fcf0479ac9c99a0d293c7c2ebf8df313dd12" });
    const again = await guardedFetchText(slow.origin + "/proxy/y", 15_000, { digest: true });
    expect(again.digest).toBe(proxied.digest);
    const other = await guardedFetchText(host.listUrl("basic.m3u"), 15_000, { digest: true });
    expect(other.digest).toMatch(/^[0-9a-f]{64}$/);
    expect(other.digest).not.toBe(proxied.digest);
  });

  it("drops the byte order mark and keeps CRLF, as reading the body as text does", async () => {
    setExemptHost("127.0.0.1");
    const { text } = await guardedFetchText(host.listUrl("crlf.m3u"));
    expect(text.startsWith("#EXTM3U")).toBe(true);
    expect(text).toContain("\r\n#EXTINF");
  });

  it("answers a non-OK status without reading the page", async () => {
    setExemptHost("127.0.0.1");
    expect(await guardedFetchText(host.listUrl("missing.m3u"))).toEqual({ status: 404, ok: false, text: "" });
  });

  it.each([
    { label: "no head", path: "/hang" },
    { label: "a body that stalls after the head", path: "/stall" },
  ])("fails at its limit, not before, with $label", async ({ path }) => {
    setExemptHost("127.0.0.1");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const before = slow.requests.length;
      let settled = false;
      const pending = guardedFetchText(slow.origin + path, 15_000).then(
        () => "answered",
        (e: unknown) => e,
      ).finally(() => {
        settled = true;
      });
      while (slow.requests.length === before) await new Promise((resolve) => setImmediate(resolve));
      for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
      await vi.advanceTimersByTimeAsync(14_999);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await pending).toMatchObject({ name: "TimeoutError", message: "raspunsul nu a sosit intreg in 15000 ms" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("ends when the caller aborts", async () => {
    setExemptHost("127.0.0.1");
    const caller = new AbortController();
    const before = slow.requests.length;
    const pending = guardedFetchText(slow.origin + "/stall", 15_000, { signal: caller.signal });
    while (slow.requests.length === before) await new Promise((resolve) => setImmediate(resolve));
    caller.abort();
    await expect(pending).rejects.toHaveProperty("name", "AbortError");
  });
});

describe("the fixture playlist host through guardedFetch", () => {
  async function load(url: string) {
    setExemptHost("127.0.0.1");
    const res = await guardedFetch(url, 15_000);
    return { status: res.status, type: res.headers.get("content-type"), entries: parseM3u(await res.text()) };
  }

  it.each([
    { name: "basic.m3u", names: ["RO: Digi 24 HD", "Digi Sport 1 ᴴᴰ", "TV5Monde Europe 🇫🇷", "Hustler TV", "Fără grup"] },
    { name: "crlf.m3u", names: ["RO: Digi 24 HD", "Digi Sport 1 ᴴᴰ", "TV5Monde Europe 🇫🇷", "Hustler TV", "Fără grup"] },
    { name: "commas.m3u", names: ["CNN", "The Good, the Bad"] },
    { name: "udp.m3u", names: ["Unicast", "RTSP"] },
    { name: "html-200.m3u", names: [] },
  ])("$name", async ({ name, names }) => {
    const { status, entries } = await load(host.listUrl(name));
    expect(status).toBe(200);
    expect(entries.map((e) => e.name)).toEqual(names);
  });

  it("keeps CRLF and the byte order mark on the wire", async () => {
    setExemptHost("127.0.0.1");
    const res = await guardedFetch(host.listUrl("crlf.m3u"));
    const bytes = new Uint8Array(await res.arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes)).toContain("\r\n#EXTINF");
  });

  it("groups and logos survive the trip", async () => {
    const { entries } = await load(host.listUrl("basic.m3u"));
    expect(entries[0]).toEqual({ name: "RO: Digi 24 HD", url: host.origin + "/stream/1.ts", logo: "http://img.velora.test/digi24.png", group: "RO: Știri" });
    expect(entries[3].group).toBe("XXX Adult 18+");
  });

  it.each(["missing.m3u", "../../etc/passwd"])("answers the HTML 404 page for %s", async (name) => {
    const { status, type, entries } = await load(host.listUrl(name));
    expect(status).toBe(404);
    expect(type).toMatch(/^text\/html/);
    expect(entries).toEqual([]);
  });

  it("serves the corpus byte for byte", async () => {
    const file = "smolnp-IPTVru.film_d-tv.bom-crlf.m3u";
    setExemptHost("127.0.0.1");
    const res = await guardedFetch(host.corpusUrl(file));
    const served = Buffer.from(await res.arrayBuffer());
    expect(served.equals(readFileSync(join(CORPUS_DIR, "m3u", file)))).toBe(true);
  });

  it("streams answer a placeholder body", async () => {
    const { entries } = await load(host.listUrl("basic.m3u"));
    const res = await guardedFetch(entries[0].url);
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toBe("video/mp2t");
  });

  it.each([
    { kind: "live" as const, count: 50_000 },
    { kind: "films" as const, count: 30_000 },
  ])("serves $count generated $kind entries", async ({ kind, count }) => {
    const { entries } = await load(host.generatedUrl(kind, count));
    expect(entries).toHaveLength(count);
    const ids = new Set(entries.map((e) => e.url));
    expect(ids.size).toBe(count);
  });
});

describe("the large-set generator", () => {
  it("builds the benchmark sizes with a category for every 250 items", () => {
    const live = generateCatalogue(LARGE_SETS.live200k);
    expect(live.liveStreams).toHaveLength(200_000);
    expect(live.liveCategories).toHaveLength(800);
    expect(live.vodStreams).toHaveLength(0);
    const films = generateCatalogue(LARGE_SETS.films30k);
    expect(films.vodStreams).toHaveLength(30_000);
    expect(films.vodCategories).toHaveLength(120);
    expect(generateCatalogue(LARGE_SETS.live50k).liveStreams).toHaveLength(50_000);
  });

  it("gives the same output for the same options", () => {
    expect(generateM3u({ live: 500, films: 200 })).toBe(generateM3u({ live: 500, films: 200 }));
    expect(generateM3u({ live: 500, seed: 1 })).not.toBe(generateM3u({ live: 500, seed: 2 }));
  });

  it("writes panel-like records: adult categories, prefixes, unique ids", () => {
    const { liveStreams, vodStreams } = generateCatalogue({ live: 5_000, films: 1_000 });
    const big = generateCatalogue({ live: 25 * 250 });
    expect(big.liveCategories.filter((c) => String(c.category_name).startsWith("XXX Adult"))).toHaveLength(1);
    expect(liveStreams.some((s) => String(s.name).startsWith("RO: "))).toBe(true);
    expect(new Set(liveStreams.map((s) => s.stream_id)).size).toBe(5_000);
    expect(new Set(vodStreams.map((s) => s.stream_id)).size).toBe(1_000);
  });
});
