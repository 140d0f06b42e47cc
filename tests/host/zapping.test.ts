// Channel switching for a while in the real program: live HLS and live
// MPEG-TS in turns on the shared surface, so every switch also changes
// engine. Each switch must show a picture, and the web process that started
// the run must still be the one showing it at the end: a crash in the media
// or graphics stack would be hidden from the user by the page loading again,
// but not from this test.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startMediaServer, type MediaServer } from "../fixtures/media/server";
import { programPath, residentKiB } from "../support/program";
import { displaySession } from "../support/session";

const SWITCHES = 60;
// A channel stays on for a moment after its first frame, as when a viewer zaps.
const DWELL_MS = 300;

// Starts `url` on the shared surface and settles with "frame" at its first
// rendered frame, or with why none came.
const INSTALL = `(() => {
  const t = window.__veloraTest;
  const slot = document.createElement("div");
  slot.style.cssText = "position:fixed;left:0;top:0;width:640px;height:360px;z-index:1000";
  document.body.appendChild(slot);
  window.__zapOnce = (url) => new Promise((resolve) => {
    const video = t.claimSurface("zap", slot, { muted: true });
    let done = false;
    const finish = (what) => { if (!done) { done = true; clearTimeout(timer); resolve(what); } };
    const timer = setTimeout(() => finish("no frame within 20 s"), 20000);
    if (typeof video.requestVideoFrameCallback === "function") video.requestVideoFrameCallback(() => finish("frame"));
    else video.addEventListener("timeupdate", () => { if (video.currentTime > 0) finish("frame"); });
    t.playStream(url, (m) => finish("error: " + m));
  });
  return true;
})()`;

describe("zapping in the real program", () => {
  const session = displaySession("1920x1080");
  let media: MediaServer;

  beforeAll(async () => {
    media = await startMediaServer({ host: "203.0.113.10" });
  });
  afterAll(async () => {
    await media?.close();
  });

  it(`switches ${SWITCHES} times between live HLS and live MPEG-TS, a picture every time, with one web process`, async () => {
    const p = session.launch();
    await p.start();
    const page = await p.page();
    if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) {
      throw new Error("the bundle carries no test hook: build the front end with VITE_E2E_HOOKS=1");
    }
    await page.evaluate(INSTALL);
    const [web] = p.webProcesses();
    expect(web, "the program has a web process").toBeDefined();

    // A call into a page whose process died would only time out: watch the
    // process itself and stop at once.
    let watcher: ReturnType<typeof setInterval> | undefined;
    const lost = new Promise<string>((resolve) => {
      watcher = setInterval(() => {
        if (residentKiB(web) === undefined) resolve(`web process ${web} lost`);
      }, 200);
    });
    const outcomes: string[] = [];
    try {
      for (let i = 0; i < SWITCHES; i++) {
        // A new channel id each time, so nothing comes from a cache.
        const url = `${media.origin}/live/zap/e2e/${100 + i}.${i % 2 === 0 ? "m3u8" : "ts"}`;
        const outcome = await Promise.race([page.evaluate<string>(`window.__zapOnce(${JSON.stringify(url)})`, 30_000), lost]);
        outcomes.push(outcome === "frame" ? outcome : `switch ${i + 1}, ${url}: ${outcome}`);
        if (outcome.startsWith("web process")) break;
        await new Promise((r) => setTimeout(r, DWELL_MS));
      }
    } finally {
      clearInterval(watcher);
    }
    expect(outcomes.filter((o) => o !== "frame")).toEqual([]);
    expect(outcomes).toHaveLength(SWITCHES);
    expect(p.webProcesses()).toContain(web);
    expect(p.log()).not.toContain("[webview] web process ended");
  }, 300_000);
});

// What this machine offers, read the way a user would check it.
const renderNode = existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));
const soundCard = /^\s*\d+ \[/m.test(existsSync("/proc/asound/cards") ? readFileSync("/proc/asound/cards", "utf8") : "");
const soundServer =
  !!process.env.PULSE_SERVER ||
  (!!process.env.XDG_RUNTIME_DIR && ["pulse/native", "pipewire-0"].some((f) => existsSync(`${process.env.XDG_RUNTIME_DIR}/${f}`)));

/** Beside the end-to-end program, where its build puts the plugin. */
const PLUGIN_DIR = join(dirname(programPath), "gstreamer-1.0");
const SOFTWARE_GL = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1", WEBKIT_GST_DISABLE_GL_SINK: "1" };
const UNSET = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: undefined, WEBKIT_GST_DISABLE_GL_SINK: undefined };
const NO_AUDIO = { GST_PLUGIN_FEATURE_RANK: "fakeaudiosink:MAX" };

describe("the environment the program starts its web process with", () => {
  const session = displaySession("1920x1080");

  it.each<{ what: string; env: Record<string, string>; expected: Record<string, string | undefined> }>([
    // Software GL (no render node): painting on the CPU, no GL video sink;
    // a GPU keeps WebKit's defaults. Native HLS everywhere, and the
    // program's own GStreamer plugin on the plugin path.
    {
      what: "this machine as it is",
      env: {},
      expected: { WEBKIT_GST_ENABLE_HLS_SUPPORT: "1", GST_PLUGIN_PATH: PLUGIN_DIR, ...(renderNode ? UNSET : SOFTWARE_GL) },
    },
    // A plugin path of the user's comes after the program's.
    { what: "a plugin path of the user's", env: { GST_PLUGIN_PATH: "/opt/gst" }, expected: { GST_PLUGIN_PATH: `${PLUGIN_DIR}:/opt/gst` } },
    { what: "Mesa told to render in software", env: { LIBGL_ALWAYS_SOFTWARE: "1" }, expected: SOFTWARE_GL },
    // A value the user exported is left alone.
    { what: "a GL sink setting of the user's", env: { WEBKIT_GST_DISABLE_GL_SINK: "0" }, expected: { WEBKIT_GST_DISABLE_GL_SINK: "0" } },
    // No card and no sound server: a fake audio sink instead of probing ALSA.
    { what: "this machine's sound", env: {}, expected: { GST_PLUGIN_FEATURE_RANK: soundCard || soundServer ? undefined : NO_AUDIO.GST_PLUGIN_FEATURE_RANK } },
    { what: "a sound server to play to", env: { PULSE_SERVER: "unix:/nonexistent" }, expected: { GST_PLUGIN_FEATURE_RANK: undefined } },
  ])("with $what", async ({ env, expected }) => {
    const p = session.launch(env);
    await p.start();
    await p.page();
    const [web] = p.webProcesses();
    const seen = new Map(
      readFileSync(`/proc/${web}/environ`, "utf8")
        .split("\0")
        .filter(Boolean)
        .map((kv) => [kv.slice(0, kv.indexOf("=")), kv.slice(kv.indexOf("=") + 1)] as const),
    );
    expect(Object.fromEntries(Object.keys(expected).map((k) => [k, seen.get(k)]))).toEqual(expected);
  });
});

