import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Identity = typeof import("./deviceIdentity");

// Each import is a fresh page: the memoised values start empty again.
async function freshPage(): Promise<Identity> {
  vi.resetModules();
  return import("./deviceIdentity");
}

function fillRandom(word: number) {
  vi.spyOn(globalThis.crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
    if (array instanceof Uint32Array) array.fill(word);
    return array;
  });
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("device identity", () => {
  it("creates the three values once and keeps them across reads and runs", async () => {
    const first = await freshPage();
    const values = { id: first.getDeviceId(), mac: first.getMacId(), key: first.getDeviceKey() };
    expect(values.id).toMatch(/^velora-[0-9a-f]{20}$/);
    expect(values.mac).toMatch(/^02:7e:da(:[0-9a-f]{2}){3}$/);
    expect(values.key).toMatch(/^[0-9]{6}$/);
    expect(localStorage.getItem("velora_device_id")).toBe(values.id);
    expect(localStorage.getItem("velora_mac")).toBe(values.mac);
    expect(localStorage.getItem("velora_device_key")).toBe(values.key);
    expect({ id: first.getDeviceId(), mac: first.getMacId(), key: first.getDeviceKey() }).toEqual(values);

    const later = await freshPage();
    expect({ id: later.getDeviceId(), mac: later.getMacId(), key: later.getDeviceKey() }).toEqual(values);
  });

  it("uses a stored value as it is and replaces an empty one", async () => {
    localStorage.setItem("velora_device_id", "not-a-velora-id");
    localStorage.setItem("velora_mac", "");
    const page = await freshPage();
    expect(page.getDeviceId()).toBe("not-a-velora-id");
    expect(page.getMacId()).toMatch(/^02:7e:da(:[0-9a-f]{2}){3}$/);
  });

  it("keeps the leading zeros of a device key as text", async () => {
    fillRandom(0);
    const page = await freshPage();
    expect(page.getDeviceKey()).toBe("000000");
    expect(page.getDeviceId()).toBe("velora-" + "0".repeat(20));
    expect(page.getMacId()).toBe("02:7e:da:00:00:00");
    expect(localStorage.getItem("velora_device_key")).toBe("000000");
  });

  it("writes the largest random values in two hex digits per byte", async () => {
    fillRandom(0xffffffff);
    const page = await freshPage();
    expect(page.getMacId()).toBe("02:7e:da:ff:ff:ff");
    expect(page.getDeviceId()).toBe("velora-" + "f".repeat(20));
    expect(page.getDeviceKey()).toBe("555555"); // 4294967295 mod 10
  });

  // A profile whose storage is disabled or full: reads fail, or writes do.
  it.each([
    {
      label: "cannot be read",
      storage: {
        getItem: () => {
          throw new DOMException("denied", "SecurityError");
        },
        setItem: () => undefined,
      },
    },
    {
      label: "is full",
      storage: {
        getItem: () => null,
        setItem: () => {
          throw new DOMException("full", "QuotaExceededError");
        },
      },
    },
  ])("keeps new values for this page when storage $label", async ({ storage }) => {
    vi.stubGlobal("localStorage", storage);
    fillRandom(0);
    const page = await freshPage();
    expect(page.getDeviceKey()).toBe("000000");
    fillRandom(7);
    expect(page.getDeviceKey()).toBe("000000");
    expect(page.getMacId()).toBe("02:7e:da:07:07:07");
  });
});

describe("randomInt", () => {
  it.each([
    { word: 0, n: 16, want: 0 },
    { word: 15, n: 16, want: 15 },
    { word: 16, n: 16, want: 0 },
    { word: 255, n: 256, want: 255 },
    { word: 256, n: 256, want: 0 },
    { word: 0xffffffff, n: 10, want: 5 },
  ])("reduces $word modulo $n to $want", async ({ word, n, want }) => {
    fillRandom(word);
    const { randomInt } = await freshPage();
    expect(randomInt(n)).toBe(want);
  });

  it("falls back to Math.random without crypto.getRandomValues", async () => {
    vi.stubGlobal("crypto", {});
    vi.spyOn(Math, "random").mockReturnValue(0.9999);
    const { randomInt, randomHex } = await freshPage();
    expect(randomInt(16)).toBe(15);
    expect(randomHex(3)).toBe("fff");
  });
});

describe("deviceModel", () => {
  it.each([
    { ua: "Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0) AppleWebKit/537.36", want: "Samsung Tizen TV" },
    { ua: "Mozilla/5.0 (linux; TIZEN 2.4)", want: "Samsung Tizen TV" },
    { ua: "Mozilla/5.0 (Web0S; Linux/SmartTV) AppleWebKit/537.36", want: "LG webOS TV" },
    { ua: "Mozilla/5.0 (WEBOS TV)", want: "LG webOS TV" },
    { ua: "Mozilla/5.0 (Linux; VIDAA 7.0) AppleWebKit/537.36", want: "Hisense VIDAA TV" },
    { ua: "Mozilla/5.0 (hisense smart tv)", want: "Hisense VIDAA TV" },
    { ua: "Mozilla/5.0 (Tizen; Web0S; VIDAA)", want: "Samsung Tizen TV" },
    { ua: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)", want: "TV Web" },
    { ua: "Mozilla/5.0 (X11; Linux x86_64) Web OS Tiz en", want: "TV Web" },
  ])("names $want for $ua", async ({ ua, want }) => {
    vi.stubGlobal("navigator", { userAgent: ua });
    const { deviceModel } = await freshPage();
    expect(deviceModel()).toBe(want);
  });

  it("names a Hisense TV by its device-id global", async () => {
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (X11; Linux)" });
    vi.stubGlobal("Hisense_GetDeviceID", () => "id");
    const { deviceModel } = await freshPage();
    expect(deviceModel()).toBe("Hisense VIDAA TV");
  });
});
