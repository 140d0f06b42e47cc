import { describe, expect, it } from "vitest";
import { displaySession } from "../support/session";
import { WM_ANSWER_MS } from "../support/program";
import { startServer } from "../fixtures/lib/server";

describe("the main window's page", () => {
  const session = displaySession("1920x1080");
  const launch = (env: Record<string, string> = {}) => session.launch(env);

  it("finds its bridge in the top frame only, and writes the start-up line first", async () => {
    const p = launch();
    await p.start();
    const page = await p.page();
    expect(await page.evaluate("[window.appNative.available, window.mpvNative.available, location.href]")).toEqual([
      true,
      false,
      "velora://localhost/index.html",
    ]);
    const inFrame = await page.evaluate(`new Promise((resolve) => {
      const f = document.createElement("iframe");
      f.src = "about:blank";
      f.onload = () => resolve([typeof f.contentWindow.appNative, typeof f.contentWindow.__VELORA_HOST__]);
      document.body.appendChild(f);
    })`);
    expect(inFrame).toEqual(["undefined", "undefined"]);
    const first = p.log().split("\n")[0];
    expect(first).toMatch(/^\[t= {7}0\] \[pagina\] pornire: Mozilla\/5\.0 .*AppleWebKit/);
  });

  it("serves the page under its policy: the bundle's hash is allowed, inline script is not", async () => {
    const p = launch();
    await p.start();
    const page = await p.page();
    const [policy, bundleHash] = await page.evaluate<[string, string]>(`(async () => {
      const policy = (await fetch("/index.html")).headers.get("content-security-policy");
      const src = document.querySelector("script[src]").src;
      const bytes = await (await fetch(src)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
      return [policy, "'sha256-" + btoa(String.fromCharCode(...digest)) + "'"];
    })()`);
    expect(policy).toContain("script-src 'self' " + bundleHash);
    expect(policy).toContain("connect-src 'self' http: https: velorafetch:");
    const inline = await page.evaluate(`new Promise((resolve) => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.appendChild(s);
      setTimeout(() => resolve(window.__inlineRan === true), 50);
    })`);
    expect(inline).toBe(false);
    expect(await page.evaluate(`fetch("/INDEX.html").then(() => "served", () => "refused")`)).toBe("refused");
  });

  it("never leaves the application's own pages", async () => {
    // A page that answers: a navigation let through would load it.
    const away = await startServer(
      [{ method: "*", path: "/elsewhere", handler: (_req, res) => res.writeHead(200, { "content-type": "text/html" }).end("<h1>away</h1>") }],
      { host: "203.0.113.10" },
    );
    try {
      const p = launch();
      await p.start();
      const page = await p.page();
      expect(await page.evaluate("window.open('velora://localhost/index.html') === null")).toBe(true);
      // The host decides on the navigation before it answers a command sent
      // after it (the page's messages reach it in order); a navigation it let
      // through would unload the page on that decision or reach the server.
      const after = await page.evaluate<{ unloading: boolean; href: string }>(`(async () => {
        let unloading = false;
        window.addEventListener("beforeunload", () => { unloading = true; });
        location.href = "${away.origin}/elsewhere";
        // The assignment asks the host from a task of its own: two rounds
        // leave it well behind.
        for (let round = 0; round < 2; round++) {
          await new Promise((r) => setTimeout(r, 0));
          await window.appNative.dohInfo();
        }
        return { unloading, href: location.href };
      })()`);
      expect(after).toEqual({ unloading: false, href: "velora://localhost/index.html" });
      expect(await page.evaluate("window.appNative.available")).toBe(true);
      expect(away.requests).toEqual([]);
    } finally {
      await away.close();
    }
  });

  it("fits the 1920-wide layout to the window's width", async () => {
    const p = launch();
    await p.start();
    const page = await p.page();
    expect(await page.evaluate("window.innerWidth")).toBe(1920);
  });

  it("answers commands, argument errors and refusals with their texts", async () => {
    const p = launch();
    await p.start();
    const page = await p.page();
    const call = (expr: string) =>
      page.evaluate(`(${expr}).then((v) => ({ ok: v }), (e) => ({ err: e }))`);
    expect(await call("appNative.dohInfo()")).toEqual({
      ok: { provider: 1, providers: [{ id: 1, label: "Cloudflare" }, { id: 2, label: "Google" }, { id: 3, label: "AdGuard" }, { id: 4, label: "Quad9" }] },
    });
    expect(await call("appNative.dohSet(256)")).toEqual({
      err: "invalid args `id` for command `doh_set`: invalid value: integer `256`, expected u8",
    });
    expect(await call("__VELORA_HOST__.invoke('doh_set', {})")).toEqual({
      err: "invalid args `id` for command `doh_set`: command doh_set missing required key id",
    });
    expect(await call("__VELORA_HOST__.invoke('Doh_info')")).toEqual({ err: "Command Doh_info not found" });
    expect(await call("__VELORA_HOST__.invoke('plugin:window|set_fullscreen', { value: true })")).toEqual({
      err: "Command plugin:window|set_fullscreen not allowed by ACL",
    });
    expect(await call("__VELORA_HOST__.invoke('plugin:window|is_fullscreen')")).toEqual({ ok: false });
    expect(await call("appNative.dohSet(3)")).toEqual({ ok: 3 });
    expect(p.readConfig("doh.json")).toBe('{"provider":3}');
    // An event sent by the page reaches the page's own listeners.
    expect(
      await page.evaluate(`new Promise((resolve) => {
        appNative.on("player-state", (p) => resolve(p));
        setTimeout(() => appNative.send("player-state", { active: true }), 50);
      })`),
    ).toEqual({ active: true });
  });

  it("reaches the network only through velorafetch and the guard", async () => {
    const upstream = await startServer(
      [
        {
          method: "*",
          path: "/echo",
          handler: (req, res) => {
            res.writeHead(201, { "content-type": "application/json", "x-upstream": "hidden" });
            res.end(JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: req.body }));
          },
        },
      ],
      { host: "203.0.113.10" },
    );
    try {
      const p = launch();
      await p.start();
      const page = await p.page();
      const target = `${upstream.origin}/echo?a=1&b=x+y&c=%20#frag`;
      const answer = await page.evaluate<{ status: number; type: string; upstream: string | null; body: string }>(`(async () => {
        const base = __VELORA_HOST__.schemeUrl("", "velorafetch");
        const r = await fetch(base + "?u=" + encodeURIComponent(${JSON.stringify(target)}) + "&t=5000", {
          method: "POST",
          headers: { "content-type": "application/json", "x-app-key": "k-123", "x-app-proto": "1", "x-other": "no" },
          body: JSON.stringify({ hello: "lume ă" }),
        });
        return { status: r.status, type: r.headers.get("content-type"), upstream: r.headers.get("x-upstream"), body: await r.text() };
      })()`);
      // The page can read the answer at all only because its CORS headers
      // name the page's origin; no upstream header gets through.
      expect(answer).toMatchObject({ status: 201, type: "text/plain; charset=utf-8", upstream: null });
      const seen = JSON.parse(answer.body);
      expect(seen).toMatchObject({ method: "POST", url: "/echo?a=1&b=x+y&c=%20", body: JSON.stringify({ hello: "lume ă" }) });
      expect(seen.headers).toMatchObject({ "content-type": "application/json", "x-app-key": "k-123", "x-app-proto": "1" });
      expect(seen.headers["x-other"]).toBeUndefined();
      expect(seen.headers.origin).toBeUndefined();

      const refusals = await page.evaluate<Array<[number, string]>>(`(async () => {
        const base = __VELORA_HOST__.schemeUrl("", "velorafetch");
        const out = [];
        for (const u of ["http://127.0.0.1:9/", "http://localhost/", "ftp://203.0.113.10/", null]) {
          const r = await fetch(u === null ? base : base + "?u=" + encodeURIComponent(u));
          out.push([r.status, await r.text()]);
        }
        const pre = await fetch(base + "?u=x", { method: "OPTIONS" });
        out.push([pre.status, await pre.text()]);
        return out;
      })()`);
      expect(refusals).toEqual([
        [599, "host intern respins de garda anti-SSRF: 127.0.0.1"],
        [599, "host intern respins de garda anti-SSRF: localhost"],
        [599, "schemă respinsă: ftp"],
        [599, "lipseste parametrul u"],
        [204, ""],
      ]);
      expect(p.log()).toMatch(/\[punte\] POST corp=\d+B origine cerută=velora:\/\/localhost răspuns=velora:\/\/localhost/);
    } finally {
      await upstream.close();
    }
  });

  it("switches fullscreen on the real window from the page", async () => {
    const p = launch();
    await p.start();
    const page = await p.page();
    // The window manager's own answer, not the program's idea of its state.
    const fullscreen = (wanted: boolean) => p.waitForWmState("_NET_WM_STATE_FULLSCREEN", wanted);
    expect(await page.evaluate("appNative.toggleFullscreen()")).toBe(true);
    expect(await fullscreen(true)).toBe(true);
    await page.waitFor("window.innerWidth === 1920 && window.outerHeight >= 1000", WM_ANSWER_MS);
    expect(await page.evaluate("appNative.toggleFullscreen()")).toBe(false);
    expect(await fullscreen(false)).toBe(false);
    expect(await page.evaluate("appNative.setFullscreen(1)")).toBe(null);
    expect(await fullscreen(true)).toBe(true);
    expect(await page.evaluate("appNative.setFullscreen(false)")).toBe(null);
    expect(await fullscreen(false)).toBe(false);
  });

  it("keeps page storage across runs and ends with code 0 on exit", async () => {
    const first = launch();
    await first.start();
    const page = await first.page();
    await page.evaluate(`localStorage.setItem("velora_probe", "kept")`);
    await page.evaluate(`new Promise((r) => { const o = indexedDB.open("velora-probe", 1); o.onupgradeneeded = () => o.result.createObjectStore("kv"); o.onsuccess = () => { const t = o.result.transaction("kv", "readwrite"); t.objectStore("kv").put("v", "k"); t.oncomplete = () => r(true); }; })`);
    page.evaluate("appNative.exit()").catch(() => undefined);
    expect(await first.exited).toBe(0);
    const quits = first.log().split("\n").filter((l) => l.endsWith("] [destroy] quitting mpv"));
    expect(quits).toHaveLength(2);
    expect(first.readConfig("window-state.json")).toMatch(/"w":1600,"h":900/);

    const second = session.launch({}, first);
    await second.start();
    const again = await second.page();
    expect(await again.evaluate(`localStorage.getItem("velora_probe")`)).toBe("kept");
    expect(
      await again.evaluate(`new Promise((r) => { const o = indexedDB.open("velora-probe", 1); o.onsuccess = () => { const q = o.result.transaction("kv").objectStore("kv").get("k"); q.onsuccess = () => r(q.result); }; })`),
    ).toBe("v");
    await second.close();
  });

  it("reopens where the user moved and resized it", async () => {
    const first = launch();
    await first.start();
    await first.placeWindow({ x: 220, y: 140, width: 1300, height: 760 });
    const moved = await first.geometry();
    expect([moved.width, moved.height]).toEqual([1300, 760]);
    await first.close();

    const second = session.launch({}, first);
    await second.start();
    expect(await second.geometry()).toEqual(moved);
    const page = await second.page();
    expect(await page.evaluate("window.innerWidth")).toBe(1920);
    await second.close();
  });
});
