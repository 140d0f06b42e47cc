import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The script is run as the host injects it, its tokens written the way the
// host writes them (page_api_script.cpp), against a window of its own: it
// defines its globals once and for good, so each case gets a fresh one.

const SCRIPT_PATH = join(dirname(fileURLToPath(import.meta.url)), "page_api.js");
const RAW = readFileSync(SCRIPT_PATH, "utf8");
const KEY_TOKEN = "__VELORA_INVOKE_KEY__";
const STREAMS_TOKEN = "/*__VELORA_STREAM_SCHEMES__*/";
const FILM_BASE = "http://127.0.0.1:41234/Zm9vYmFyYmF6cXV4cXV1eA-_/velorafilm/";

type HostApi = { schemeUrl: (path?: unknown, scheme?: unknown) => string };
type FakeWindow = { webkit: unknown; __VELORA_HOST__?: HostApi };

function inject(streams: Record<string, string>): string {
  return RAW.split(KEY_TOKEN).join("0123abcd").split(STREAMS_TOKEN).join(JSON.stringify(streams).slice(1, -1));
}

function load(script: string): HostApi {
  const fake: FakeWindow = { webkit: { messageHandlers: { velora: { postMessage: () => Promise.resolve({ ok: true }) } } } };
  new Function("window", script)(fake);
  return fake.__VELORA_HOST__!;
}

describe("script text", () => {
  it("holds each token exactly once, the stream schemes' as the whole of an object literal", () => {
    expect(RAW.split(KEY_TOKEN).length - 1).toBe(1);
    expect(RAW.split(STREAMS_TOKEN).length - 1).toBe(1);
    expect(RAW).toContain(`= {${STREAMS_TOKEN}};`);
  });
});

describe("schemeUrl", () => {
  const withFilm = () => load(inject({ velorafilm: FILM_BASE }));

  it.each<[string, () => HostApi, unknown, unknown, string]>([
    // the script as embedded, tokens still in place: it runs, with no stream scheme
    ["untouched script", () => load(RAW), "a/b?c=1", "velorafetch", "velorafetch://localhost/a/b?c=1"],
    ["untouched script, a stream scheme's name", () => load(RAW), "?u=x", "velorafilm", "velorafilm://localhost/?u=x"],
    // no stream scheme served
    ["none served", () => load(inject({})), "?u=x", "velorafilm", "velorafilm://localhost/?u=x"],
    // a stream scheme: its base address, the path after it
    ["stream scheme", withFilm, "?u=http%3A%2F%2Fh%2F1.mkv", "velorafilm", FILM_BASE + "?u=http%3A%2F%2Fh%2F1.mkv"],
    ["stream scheme, leading slashes dropped", withFilm, "//a/b", "velorafilm", FILM_BASE + "a/b"],
    ["stream scheme, empty path", withFilm, "", "velorafilm", FILM_BASE],
    ["stream scheme, no path", withFilm, undefined, "velorafilm", FILM_BASE],
    // other schemes keep their own form beside it
    ["another scheme", withFilm, "/?u=x", "velorafetch", "velorafetch://localhost/?u=x"],
    ["another case of the name", withFilm, "x", "VeloraFilm", "VeloraFilm://localhost/x"],
    // names every object has are no stream schemes
    ["toString", withFilm, "x", "toString", "toString://localhost/x"],
    ["__proto__", withFilm, "x", "__proto__", "__proto__://localhost/x"],
    ["hasOwnProperty", withFilm, "x", "hasOwnProperty", "hasOwnProperty://localhost/x"],
  ])("%s", (_label, host, path, scheme, expected) => {
    expect(host().schemeUrl(path, scheme)).toBe(expected);
  });

  it("serves two stream schemes each from its own base", () => {
    const host = load(inject({ velorafilm: FILM_BASE, velorahls: "http://127.0.0.1:41234/s/velorahls/" }));
    expect(host.schemeUrl("a", "velorafilm")).toBe(FILM_BASE + "a");
    expect(host.schemeUrl("b", "velorahls")).toBe("http://127.0.0.1:41234/s/velorahls/b");
  });
});
