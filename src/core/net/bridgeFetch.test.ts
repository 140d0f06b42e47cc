// @vitest-environment node
import { afterAll, afterEach, beforeAll, describe, expect, it, vi , onTestFinished } from "vitest";
import { startServer, startUnreachableHost, type FixtureServer } from "../../../tests/fixtures/lib/server";
import { never, send, text } from "../../../tests/fixtures/lib/replies";
import type { AppNative } from "./bridge";

type Net = typeof import("./bridgeFetch");

// A loopback server stands in for the host's fetch proxy: the page API's
// scheme-URL function points the bridge at it, so the test sees the exact
// request the host would get.
let proxy: FixtureServer;
let logLines: string[];

beforeAll(async () => {
  proxy = await startServer([
    { method: "*", path: "/hang", handler: (_req, res) => send(res, never()) },
    { method: "*", path: "/proxy/", handler: async (req, res) => {
      const target = req.query.get("u") ?? "";
      if (target.endsWith("/refused")) return send(res, text(599, "adresă internă refuzată: 10.0.0.1"));
      if (target.endsWith("/hang")) return send(res, never());
      return send(res, text(200, "proxied " + req.method));
    } },
    { method: "*", path: /^\/direct/, handler: (req, res) => send(res, text(200, "direct " + req.method)) },
  ]);
});

afterAll(() => proxy.close());

afterEach(() => {
  vi.unstubAllGlobals();
  proxy.requests.length = 0;
});

function stubBridge(available: boolean, extra: Partial<AppNative> = {}) {
  logLines = [];
  const bridge: Partial<AppNative> = {
    available,
    log: (m: string) => {
      logLines.push(m);
      return Promise.resolve(null);
    },
    ...extra,
  };
  vi.stubGlobal("appNative", bridge);
}

function stubHostApi(base: string) {
  const calls: [string, string][] = [];
  vi.stubGlobal("__VELORA_HOST__", {
    schemeUrl: (path: string, scheme: string) => {
      calls.push([path, scheme]);
      return base;
    },
  });
  return calls;
}

async function freshPage(): Promise<Net> {
  vi.resetModules();
  return import("./bridgeFetch");
}

describe("bridgeFetch through the fetch proxy", () => {
  const target = "http://panel.velora.test:8080/player_api.php?username=ana&password=a b+c&action=get_live_streams#frag";

  it.each([
    { label: "no time-out", timeout: undefined, t: "" },
    { label: "a time-out of 0", timeout: 0, t: "" },
    { label: "a time-out of 1", timeout: 1, t: "&t=1" },
    { label: "a time-out of 15000", timeout: 15000, t: "&t=15000" },
    { label: "a fractional time-out", timeout: 2500.7, t: "&t=2500" },
    { label: "a negative time-out", timeout: -5, t: "" },
  ])("encodes the whole target with $label", async ({ timeout, t }) => {
    stubBridge(true);
    stubHostApi(proxy.origin + "/proxy/");
    const net = await freshPage();
    const res = await net.bridgeFetch(target, undefined, timeout);
    expect(await res.text()).toBe("proxied GET");
    const req = proxy.requests.at(-1)!;
    expect(req.url).toBe("/proxy/?u=" + encodeURIComponent(target) + t);
    expect(req.query.get("u")).toBe(target);
  });

  it("passes method, headers and body on unchanged", async () => {
    stubBridge(true);
    stubHostApi(proxy.origin + "/proxy/");
    const net = await freshPage();
    const body = JSON.stringify({ device_id: "velora-1", pin: "0042" });
    await net.bridgeFetch("https://portal.velora.test/api/v1/app/playlist/9/verify-pin", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-App-Key": "k", "X-App-Proto": "1" },
      body,
    });
    const req = proxy.requests.at(-1)!;
    expect(req.method).toBe("POST");
    expect(req.body).toBe(body);
    expect(req.headers["content-type"]).toBe("application/json");
    expect(req.headers["x-app-key"]).toBe("k");
    expect(req.headers["x-app-proto"]).toBe("1");
  });

  it("hands back the proxy's 599 answer with the host's message", async () => {
    stubBridge(true);
    stubHostApi(proxy.origin + "/proxy/");
    const net = await freshPage();
    const res = await net.bridgeFetch("http://10.0.0.1/refused");
    expect(res.ok).toBe(false);
    expect(res.status).toBe(599);
    expect(await res.text()).toBe("adresă internă refuzată: 10.0.0.1");
    expect(logLines).toEqual([]);
  });

  it.each([
    { label: "aborted", method: undefined, methodText: "GET" },
    { label: "aborted POST", method: "POST", methodText: "POST" },
  ])("logs one line without the target and rethrows when $label", async ({ method, methodText }) => {
    stubBridge(true);
    const base = proxy.origin + "/proxy/";
    stubHostApi(base);
    const net = await freshPage();
    const controller = new AbortController();
    const pending = net.bridgeFetch("http://panel.velora.test/live/ana/secret/1.ts?token=t0k/hang", { method, signal: controller.signal });
    controller.abort();
    const err = await pending.catch((e: unknown) => e);
    expect(err).toHaveProperty("name", "AbortError");
    expect(logLines).toEqual([`punte EȘEC ${base} metoda=${methodText} eroare=${String(err)}`]);
    expect(logLines[0]).not.toContain("secret");
  });

  it("logs and rethrows when the proxy cannot be reached", async () => {
    const gone = await startUnreachableHost();
    onTestFinished(() => gone.close());
    stubBridge(true);
    stubHostApi(gone.origin + "/");
    const net = await freshPage();
    await expect(net.bridgeFetch("http://panel.velora.test/")).rejects.toBeInstanceOf(TypeError);
    expect(logLines).toHaveLength(1);
    expect(logLines[0]).toMatch(new RegExp(`^punte EȘEC ${gone.origin}/ metoda=GET eroare=TypeError`));
  });
});

describe("bridgeFetch without the bridge", () => {
  it.each([
    { label: "no appNative", bridge: undefined },
    { label: "appNative with available false", bridge: false },
  ])("fetches the target itself with $label", async ({ bridge }) => {
    if (bridge !== undefined) stubBridge(bridge);
    else logLines = [];
    stubHostApi(proxy.origin + "/proxy/");
    const net = await freshPage();
    const res = await net.bridgeFetch(proxy.origin + "/direct?x=1&y=2", { method: "POST", body: "b" }, 15000);
    expect(await res.text()).toBe("direct POST");
    expect(proxy.requests.map((r) => r.url)).toEqual(["/direct?x=1&y=2"]);
  });

  it("writes no log line when a plain fetch fails", async () => {
    stubBridge(false);
    const net = await freshPage();
    const controller = new AbortController();
    const pending = net.bridgeFetch(proxy.origin + "/hang", { signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toHaveProperty("name", "AbortError");
    expect(logLines).toEqual([]);
  });
});

describe("proxyBaseUrl", () => {
  it("asks the host page API for the velorafetch scheme", async () => {
    const calls = stubHostApi("velorafetch://localhost/");
    const net = await freshPage();
    expect(net.proxyBaseUrl()).toBe("velorafetch://localhost/");
    expect(calls).toEqual([["", "velorafetch"]]);
  });

  it.each([
    { ua: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120", want: "http://velorafetch.localhost/" },
    { ua: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", want: "velorafetch://localhost/" },
    { ua: "Mozilla/5.0 (windows nt 10.0)", want: "velorafetch://localhost/" },
  ])("without the page API answers $want for $ua", async ({ ua, want }) => {
    vi.stubGlobal("navigator", { userAgent: ua });
    const net = await freshPage();
    expect(net.proxyBaseUrl()).toBe(want);
  });

  it("keeps the first answer even when the page API appears later", async () => {
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (X11; Linux x86_64)" });
    const net = await freshPage();
    expect(net.proxyBaseUrl()).toBe("velorafetch://localhost/");
    const calls = stubHostApi("http://elsewhere.localhost/");
    expect(net.proxyBaseUrl()).toBe("velorafetch://localhost/");
    expect(calls).toEqual([]);
  });
});

describe("pageLog", () => {
  it("passes the line to the bridge, also when the bridge says it is unavailable", async () => {
    stubBridge(false);
    const net = await freshPage();
    net.pageLog("[velora] pornire");
    expect(logLines).toEqual(["[velora] pornire"]);
  });

  it.each([
    { label: "no bridge", bridge: undefined },
    { label: "a bridge without log", bridge: { available: true } },
    { label: "a log that throws", bridge: { available: true, log: () => { throw new Error("gone"); } } },
    { label: "a log that rejects", bridge: { available: true, log: () => Promise.reject(new Error("comandă indisponibilă")) } },
  ])("never throws with $label", async ({ bridge }) => {
    if (bridge) vi.stubGlobal("appNative", bridge);
    const net = await freshPage();
    expect(() => net.pageLog("x")).not.toThrow();
    // a rejected log promise must not surface as an unhandled rejection
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
