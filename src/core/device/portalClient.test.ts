// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it, vi , onTestFinished } from "vitest";
import {
  delayed,
  html,
  json,
  never,
  stallBody,
  startPortal,
  text,
  type Portal,
  type Reply,
} from "../../../tests/fixtures/portal/server";
import { startUnreachableHost } from "../../../tests/fixtures/lib/server";

type Client = typeof import("./portalClient");

const KEY = "vlr_test_clientTestKey001";
const PLAYLISTS = [
  { id: 3, name: "Acasă", url: "http://panel.velora.test/get.php?username=u&password=p&type=m3u_plus", type: "xc" as const },
  { id: 9, name: "Sport", url: "http://lists.velora.test/sport.m3u", type: "m3u" as const, pin: "4321" },
];

let portal: Portal;
let client: Client;

// The build settings are read when the module loads, so each instance is
// imported fresh after the environment names its portal.
async function clientFor(baseUrl: string): Promise<Client> {
  vi.stubEnv("VITE_PORTAL_BASE_URL", baseUrl);
  vi.stubEnv("VITE_APP_KEY", KEY);
  vi.resetModules();
  return import("./portalClient");
}

beforeAll(async () => {
  portal = await startPortal({ appKey: KEY, name: "Fixture TV" });
  client = await clientFor(portal.url);
});

afterAll(async () => {
  vi.unstubAllEnvs();
  await portal.close();
});

function lastRequest() {
  const req = portal.requests.at(-1);
  if (!req) throw new Error("the portal got no request");
  return req;
}

describe("portal client against the fixture portal", () => {
  it("registers the device with its identity and the portal headers", async () => {
    const status = await client.registerDevice();
    const req = lastRequest();
    expect(req.method).toBe("POST");
    expect(req.path).toBe("/api/v1/app/register");
    expect(req.headers["content-type"]).toBe("application/json");
    expect(req.headers["x-app-key"]).toBe(KEY);
    expect(req.headers["x-app-proto"]).toBe("1");
    const body = JSON.parse(req.body) as Record<string, string>;
    expect(Object.keys(body)).toEqual(["device_id", "mac", "device_key", "model", "app_version"]);
    expect(body.device_id).toMatch(/^velora-[0-9a-f]{20}$/);
    expect(body.mac).toMatch(/^02:7e:da(:[0-9a-f]{2}){3}$/);
    expect(body.device_key).toMatch(/^[0-9]{6}$/);
    expect(body.model).toBe("TV Web");
    expect(body.app_version).toBe("1.0.29");
    expect(status).toEqual({ mac: body.mac, device_key: body.device_key, name: "Fixture TV", playlists: [] });
  });

  it("reads the status without playlists, then with the playlists attached later", async () => {
    await client.registerDevice();
    expect((await client.fetchStatus()).playlists).toEqual([]);
    const req = lastRequest();
    expect(req.method).toBe("GET");
    expect(req.body).toBe("");
    expect(req.url).toBe(`/api/v1/app/status?device_id=${req.query.get("device_id")}&app_version=1.0.29`);
    expect(req.headers["x-app-key"]).toBe(KEY);

    portal.setPlaylists(PLAYLISTS);
    expect((await client.fetchStatus()).playlists).toEqual([
      { id: 3, name: "Acasă", url: PLAYLISTS[0].url, type: "xc", protected: false },
      { id: 9, name: "Sport", url: PLAYLISTS[1].url, type: "m3u", protected: true },
    ]);
  });

  it.each([
    { label: "right PIN of a protected playlist", id: 9, pin: "4321", ok: true },
    { label: "wrong PIN", id: 9, pin: "4320", ok: false },
    { label: "empty PIN", id: 9, pin: "", ok: false },
    { label: "playlist without PIN", id: 3, pin: "0000", ok: true },
    { label: "unknown playlist (404 from the portal)", id: 77, pin: "4321", ok: false },
  ])("checks a playlist PIN: $label", async ({ id, pin, ok }) => {
    portal.setPlaylists(PLAYLISTS);
    await client.registerDevice();
    const deviceId = JSON.parse(lastRequest().body).device_id as string;
    expect(await client.verifyPlaylistPin(id, pin)).toBe(ok);
    const req = lastRequest();
    expect(req.method).toBe("POST");
    expect(req.path).toBe(`/api/v1/app/playlist/${id}/verify-pin`);
    expect(JSON.parse(req.body)).toEqual({ device_id: deviceId, pin });
    expect(req.headers["x-app-proto"]).toBe("1");
  });

  const FALLBACK = Symbol("fallback text of the call");
  const failures: { label: string; reply: Reply; message: string | typeof FALLBACK }[] = [
    // answers that are not portal JSON
    { label: "502 with an HTML error page", reply: html(502, "<html><body><h1>502 Bad Gateway</h1></body></html>"), message: "HTTP 502" },
    { label: "200 with a body that is not JSON", reply: text(200, "OK"), message: "HTTP 200" },
    { label: "the proxy's 599 failure text", reply: text(599, "lipseste parametrul u"), message: "HTTP 599" },
    { label: "204 without a body", reply: text(204, ""), message: "HTTP 204" },
    { label: "JSON null", reply: json(null), message: "HTTP 200" },
    { label: "a JSON list", reply: json([{ success: true }]), message: "HTTP 200" },
    // error statuses with JSON
    { label: "404 with the portal's error", reply: json({ success: false, error: "device not registered" }, 404), message: "device not registered" },
    { label: "500 without an error", reply: json({ success: false }, 500), message: "HTTP 500" },
    { label: "500 claiming success", reply: json({ success: true, data: { playlists: [] } }, 500), message: "HTTP 500" },
    { label: "300, just past the OK range", reply: json({ success: true, data: {} }, 300), message: "HTTP 300" },
    // OK statuses that still say no
    { label: "success false, no error", reply: json({ success: false }), message: FALLBACK },
    { label: "success false, empty error", reply: json({ success: false, error: "" }), message: FALLBACK },
    { label: "success false with an error", reply: json({ success: false, error: "device blocked" }), message: "device blocked" },
    { label: "success missing", reply: json({ data: {} }), message: FALLBACK },
    { label: "success as the text true", reply: json({ success: "true", data: {} }), message: FALLBACK },
  ];

  describe.each([
    { call: "fetchStatus" as const, endpoint: "status" as const, fallback: "status failed" },
    { call: "registerDevice" as const, endpoint: "register" as const, fallback: "register failed" },
  ])("$call failures", ({ call, endpoint, fallback }) => {
    it.each(failures)("$label", async ({ reply, message }) => {
      await client.registerDevice();
      portal.script(endpoint, reply);
      await expect(client[call]()).rejects.toHaveProperty("message", message === FALLBACK ? fallback : message);
    });

    it.each([
      { label: "200 with data", reply: json({ success: true, data: { mac: "02:7e:da:01:02:03" } }), mac: "02:7e:da:01:02:03" },
      { label: "299, the last OK status", reply: json({ success: true, data: { mac: "m" } }, 299), mac: "m" },
      { label: "success without data", reply: json({ success: true }), mac: "" },
    ])("accepts $label", async ({ reply, mac }) => {
      await client.registerDevice();
      portal.script(endpoint, reply);
      expect(await client[call]()).toEqual({ mac, device_key: "", name: "", playlists: [] });
    });
  });

  it.each([
    { label: "ok true", reply: json({ success: true, data: { ok: true } }), ok: true },
    { label: "no ok in data", reply: json({ success: true, data: {} }), ok: false },
    { label: "ok as the text true", reply: json({ success: true, data: { ok: "true" } }), ok: false },
    { label: "ok true without success", reply: json({ success: false, data: { ok: true } }), ok: false },
    { label: "ok true under an error status", reply: json({ success: true, data: { ok: true } }, 500), ok: false },
    { label: "HTML error page", reply: html(502, "<h1>Bad Gateway</h1>"), ok: false },
  ])("reads a PIN answer with $label", async ({ reply, ok }) => {
    portal.script("verify-pin", reply);
    expect(await client.verifyPlaylistPin(9, "4321")).toBe(ok);
  });

  it("reads a slow answer that comes within the time-out", async () => {
    await client.registerDevice();
    portal.script("status", delayed(50, json({ success: true, data: { name: "slow" } })));
    expect((await client.fetchStatus()).name).toBe("slow");
  });

  it.each([
    { label: "a portal that never answers", reply: never() },
    { label: "a reply whose body stops half-way", reply: stallBody() },
  ])("gives up on $label when the time-out ends", async ({ reply }) => {
    portal.script("status", reply);
    await expect(client.portalRequest("api/v1/app/status?device_id=x", { method: "GET" }, 100)).rejects.toHaveProperty(
      "name",
      "AbortError",
    );
  });

  it("stops when the caller aborts", async () => {
    portal.script("status", never());
    const caller = new AbortController();
    const pending = client.portalRequest("api/v1/app/status?device_id=x", { signal: caller.signal });
    caller.abort();
    await expect(pending).rejects.toHaveProperty("name", "AbortError");
  });
});

describe("portal client without a portal", () => {
  it("rejects with the fetch error when nothing listens", async () => {
    const gone = await startUnreachableHost();
    onTestFinished(() => gone.close());
    const offline = await clientFor(gone.origin + "/");
    await expect(offline.fetchStatus()).rejects.toBeInstanceOf(TypeError);
    // back to the fixture portal for the rest of the file
    client = await clientFor(portal.url);
  });
});

describe("fixture portal", () => {
  it.each<{ label: string; headers: Record<string, string>; status: number }>([
    { label: "a wrong application key", headers: { "X-App-Key": "vlr_test_0000000000000000", "X-App-Proto": "1" }, status: 401 },
    { label: "no application key", headers: { "X-App-Proto": "1" }, status: 401 },
    { label: "another protocol", headers: { "X-App-Key": KEY, "X-App-Proto": "2" }, status: 426 },
  ])("refuses $label", async ({ headers, status }) => {
    const res = await fetch(portal.url + "api/v1/app/status?device_id=x", { headers });
    expect(res.status).toBe(status);
    expect(await res.json()).toMatchObject({ success: false });
  });
});

describe("normaliseStatus", () => {
  it("keeps only object entries with a URL, in order", () => {
    const status = client.normaliseStatus({
      mac: "02:7e:da:aa:bb:cc",
      device_key: 123456,
      name: null,
      playlists: [null, "http://x.test/a.m3u", { id: 1, url: "" }, { id: "7", type: "M3U", url: "http://x.test/b.m3u" }, [1]],
    });
    expect(status).toEqual({
      mac: "02:7e:da:aa:bb:cc",
      device_key: "",
      name: "",
      playlists: [{ id: 7, name: "", url: "http://x.test/b.m3u", type: "xc", protected: false }],
    });
  });

  it.each([
    { id: 7, want: 7 },
    { id: -2.5, want: -2.5 },
    { id: "7", want: 7 },
    { id: " 12 ", want: 12 },
    { id: 0, want: 0 },
    // no usable id: the entry is dropped rather than sharing id 0 with others
    { id: "", want: undefined },
    { id: "   ", want: undefined },
    { id: "abc", want: undefined },
    { id: "7a", want: undefined },
    { id: Infinity, want: undefined },
    { id: NaN, want: undefined },
    { id: null, want: undefined },
    { id: true, want: undefined },
    { id: undefined, want: undefined },
  ])("reads playlist id $id as $want", ({ id, want }) => {
    const playlists = client.normaliseStatus({ playlists: [{ id, url: "u" }, { id: 5, url: "v" }] }).playlists;
    expect(playlists.map((p) => p.id)).toEqual(want === undefined ? [5] : [want, 5]);
  });

  it.each([
    { type: "m3u", want: "m3u" },
    { type: "M3U", want: "xc" },
    { type: "m3u ", want: "xc" },
    { type: "xc", want: "xc" },
    { type: undefined, want: "xc" },
  ])("reads playlist type $type as $want", ({ type, want }) => {
    expect(client.normaliseStatus({ playlists: [{ id: 1, url: "u", type }] }).playlists[0].type).toBe(want);
  });

  it.each([undefined, null, "text", 5, [], { playlists: "none" }])("gives an empty status for data %j", (data) => {
    expect(client.normaliseStatus(data)).toEqual({ mac: "", device_key: "", name: "", playlists: [] });
  });
});
