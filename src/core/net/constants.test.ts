import { afterEach, describe, expect, it, vi } from "vitest";

type Constants = typeof import("./constants");

async function build(env: Record<string, string | undefined>): Promise<Constants> {
  for (const [name, value] of Object.entries(env)) vi.stubEnv(name, value);
  vi.resetModules();
  return import("./constants");
}

afterEach(() => vi.unstubAllEnvs());

const UNSET = { VITE_PORTAL_BASE_URL: undefined, VITE_APP_KEY: undefined, VITE_DEFAULT_PIN: undefined };

describe("build constants", () => {
  it("point at the loopback fixtures by default", async () => {
    const c = await build(UNSET);
    expect(c.PORTAL_BASE_URL).toBe("http://portal.velora.test/");
    expect(new URL(c.PORTAL_BASE_URL).hostname.endsWith(".test")).toBe(true);
    expect(c.APP_KEY).toMatch(/^[A-Za-z0-9]{3}_[a-z]{4}_[A-Za-z0-9]{16}$/);
    expect(c.DEFAULT_PIN).toBe("0000");
  });

  it("hold the fixed values", async () => {
    const c = await build(UNSET);
    expect({
      STATUS_POLL_MS: c.STATUS_POLL_MS,
      MAC_PREFIX: c.MAC_PREFIX,
      APP_VERSION: c.APP_VERSION,
      PORTAL_PROTO: c.PORTAL_PROTO,
      BUILD_STAMP: c.BUILD_STAMP,
    }).toEqual({ STATUS_POLL_MS: 5000, MAC_PREFIX: "02:7e:da", APP_VERSION: "1.0.29", PORTAL_PROTO: 1, BUILD_STAMP: "2026-08-12 23:16" });
  });

  it.each([
    { given: "https://portal.example.test/", want: "https://portal.example.test/" },
    { given: "http://127.0.0.1:8123", want: "http://127.0.0.1:8123/" },
    { given: "  https://p.test/base  ", want: "https://p.test/base/" },
    { given: "", want: "http://portal.velora.test/" },
  ])("take the portal address $given", async ({ given, want }) => {
    expect((await build({ ...UNSET, VITE_PORTAL_BASE_URL: given })).PORTAL_BASE_URL).toBe(want);
  });

  it("take the application key from the build", async () => {
    expect((await build({ ...UNSET, VITE_APP_KEY: "vlr_prod_ABCDEFGH12345678" })).APP_KEY).toBe("vlr_prod_ABCDEFGH12345678");
  });

  it.each([
    { given: "1234", want: "1234" },
    { given: "0007", want: "0007" },
    { given: "123", want: "0000" },
    { given: "12345", want: "0000" },
    { given: "12a4", want: "0000" },
    { given: "", want: "0000" },
  ])("take the default PIN $given as $want", async ({ given, want }) => {
    expect((await build({ ...UNSET, VITE_DEFAULT_PIN: given })).DEFAULT_PIN).toBe(want);
  });
});
