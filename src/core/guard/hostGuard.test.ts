import { afterEach, describe, expect, it, vi } from "vitest";
import { getExemptHost, isPrivateHost, isSafeMediaUrl, parseLegacyIpv4, setExemptHost } from "./hostGuard";

afterEach(() => {
  vi.unstubAllGlobals();
  setExemptHost(null);
});

describe("isPrivateHost", () => {
  it.each([
    // names
    { host: "", internal: true },
    { host: "localhost", internal: true },
    { host: "LOCALHOST", internal: true },
    { host: " localhost ", internal: true },
    { host: "localhost.", internal: true }, // one trailing dot is dropped
    { host: "app.localhost", internal: true },
    { host: "printer.local", internal: true },
    { host: "Printer.LOCAL.", internal: true },
    { host: "local", internal: false },
    { host: "mylocal", internal: false },
    { host: "localhost.example.com", internal: false },
    { host: "panel.velora.test", internal: false },
    // 0.0.0.0/8
    { host: "0.0.0.0", internal: true },
    { host: "0.255.255.255", internal: true },
    { host: "1.0.0.0", internal: false },
    // 10.0.0.0/8
    { host: "9.255.255.255", internal: false },
    { host: "10.0.0.0", internal: true },
    { host: "10.255.255.255", internal: true },
    { host: "11.0.0.0", internal: false },
    // 127.0.0.0/8
    { host: "126.255.255.255", internal: false },
    { host: "127.0.0.1", internal: true },
    { host: "127.255.255.255", internal: true },
    { host: "128.0.0.0", internal: false },
    // 100.64.0.0/10
    { host: "100.63.255.255", internal: false },
    { host: "100.64.0.0", internal: true },
    { host: "100.127.255.255", internal: true },
    { host: "100.128.0.0", internal: false },
    // 169.254.0.0/16
    { host: "169.253.255.255", internal: false },
    { host: "169.254.0.1", internal: true },
    { host: "169.255.0.0", internal: false },
    // 172.16.0.0/12
    { host: "172.15.255.255", internal: false },
    { host: "172.16.0.0", internal: true },
    { host: "172.31.255.255", internal: true },
    { host: "172.32.0.0", internal: false },
    // 192.168.0.0/16
    { host: "192.167.255.255", internal: false },
    { host: "192.168.0.1", internal: true },
    { host: "192.169.0.0", internal: false },
    // 198.18.0.0/15
    { host: "198.17.255.255", internal: false },
    { host: "198.18.0.1", internal: true },
    { host: "198.19.255.255", internal: true },
    { host: "198.20.0.0", internal: false },
    // 224.0.0.0 and up
    { host: "223.255.255.255", internal: false },
    { host: "224.0.0.0", internal: true },
    { host: "239.255.255.250", internal: true },
    { host: "255.255.255.255", internal: true },
    // documentation ranges are public here
    { host: "192.0.2.1", internal: false },
    { host: "198.51.100.10", internal: false },
    { host: "203.0.113.10", internal: false },
    { host: "8.8.8.8", internal: false },
  ])("dotted IPv4 and names: $host → $internal", ({ host, internal }) => {
    expect(isPrivateHost(host)).toBe(internal);
  });

  it.each([
    { host: "0x7f.1", internal: true },
    { host: "127.1", internal: true },
    { host: "10.1", internal: true },
    { host: "0x7f.0.0.1", internal: true },
    { host: "0177.0.0.1", internal: true },
    { host: "0X7F.0.0.1", internal: true }, // lower-cased first
    { host: "2130706433", internal: true },
    { host: "017700000001", internal: true },
    { host: "0x7f000001", internal: true },
    { host: "3232235521", internal: true }, // 192.168.0.1
    { host: "0xa9.0xfe.1.1", internal: true }, // 169.254.1.1
    { host: "0x", internal: true }, // read as 0.0.0.0, like the URL parser does
    { host: "0", internal: true },
    // one part: just inside and just outside 10.0.0.0/8
    { host: "167772160", internal: true },
    { host: "167772159", internal: false },
    { host: "184549376", internal: false }, // 11.0.0.0
    // range of the last part
    { host: "4294967295", internal: true }, // 255.255.255.255
    { host: "4294967296", internal: false }, // not an address
    { host: "127.16777215", internal: true },
    { host: "127.16777216", internal: false },
    { host: "127.0.65535", internal: true },
    { host: "127.0.65536", internal: false },
    { host: "127.0.0.255", internal: true },
    { host: "127.0.0.256", internal: false },
    { host: "256.0.0.1", internal: false },
    // not addresses
    { host: "08.0.0.1", internal: false }, // decimal 8
    { host: "1.2.3.4.5", internal: false },
    { host: "127..1", internal: false },
    { host: "0x1g", internal: false },
    { host: "127.0.0.1x", internal: false },
    { host: "1e2", internal: false },
  ])("numeric IPv4 forms: $host → $internal", ({ host, internal }) => {
    expect(isPrivateHost(host)).toBe(internal);
  });

  it.each([
    { host: "::", internal: true },
    { host: "::1", internal: true },
    { host: "[::1]", internal: true },
    { host: "0:0:0:0:0:0:0:1", internal: true },
    { host: "::2", internal: true }, // 0.0.0.2
    // unique local fc00::/7
    { host: "fbff::1", internal: false },
    { host: "fc00::1", internal: true },
    { host: "fdff:ffff::1", internal: true },
    { host: "fe00::1", internal: false },
    // link-local fe80::/10 and old site-local fec0::/10
    { host: "fe7f::1", internal: false },
    { host: "fe80::1", internal: true },
    { host: "[FE80::1%25eth0]", internal: true },
    { host: "fe80::1%eth0", internal: true },
    { host: "febf::1", internal: true },
    { host: "fec0::1", internal: true },
    { host: "feff::1", internal: true },
    { host: "ff02::1", internal: false }, // multicast is the host's to refuse
    // IPv4 inside IPv6
    { host: "::ffff:127.0.0.1", internal: true },
    { host: "::ffff:7f00:1", internal: true },
    { host: "::ffff:a00:1", internal: true },
    { host: "::ffff:0:7f00:1", internal: true },
    { host: "::127.0.0.1", internal: true },
    { host: "::ffff:8.8.8.8", internal: false },
    { host: "::ffff:808:808", internal: false },
    { host: "::ffff:c633:640a", internal: false }, // 198.51.100.10
    { host: "::ffff:999.1.1.1", internal: true }, // unreadable: refused
    { host: "::ffff:zzzz", internal: true },
    { host: "::1:2:3", internal: true },
    // public
    { host: "2001:db8::1", internal: false },
    { host: "2001:4860:4860::8888", internal: false },
    { host: "64:ff9b::7f00:1", internal: false }, // NAT64 is the host's to refuse
  ])("IPv6: $host → $internal", ({ host, internal }) => {
    expect(isPrivateHost(host)).toBe(internal);
  });
});

describe("parseLegacyIpv4", () => {
  it.each([
    { text: "1.2.3.4", bytes: [1, 2, 3, 4] },
    { text: "1.2.772", bytes: [1, 2, 3, 4] },
    { text: "1.131844", bytes: [1, 2, 3, 4] },
    { text: "16909060", bytes: [1, 2, 3, 4] },
    { text: "0x1.0x2.03.4", bytes: [1, 2, 3, 4] },
    { text: "1.2.3.4.5", bytes: null },
    { text: "", bytes: null },
  ])("$text", ({ text, bytes }) => {
    expect(parseLegacyIpv4(text)).toEqual(bytes);
  });
});

describe("isSafeMediaUrl", () => {
  it.each([
    { url: "http://panel.example.com:8080/live/a/b/1.ts", safe: true },
    { url: "HTTPS://Panel.Example.com/x.m3u8", safe: true },
    { url: "rtmp://media.example.com/live/1", safe: true },
    { url: "rtmps://media.example.com/live/1", safe: true },
    { url: "rtsp://media.example.com:554/1", safe: true },
    { url: "http://203.0.113.10/x", safe: true },
    { url: "http://198.51.100.7/x", safe: true },
    { url: "http://[2001:db8::1]:8080/x", safe: true },
    { url: "http://[ff02::1]/x", safe: true },
    // other schemes, or no scheme
    { url: "ftp://panel.example.com/x", safe: false },
    { url: "file:///etc/passwd", safe: false },
    { url: "javascript:alert(1)", safe: false },
    { url: "data:text/plain,x", safe: false },
    { url: "udp://@225.50.66.11:1234", safe: false },
    { url: "http:/panel.example.com/x", safe: false },
    { url: "//panel.example.com/x", safe: false },
    { url: "http://", safe: false },
    { url: "", safe: false },
    // internal hosts in every spelling
    { url: "http://127.0.0.1/x", safe: false },
    { url: "http://0x7f.1/x", safe: false },
    { url: "http://2130706433/x", safe: false },
    { url: "http://[::ffff:7f00:1]/x", safe: false },
    { url: "http://[::ffff:127.0.0.1]/x", safe: false },
    { url: "http://[::1]:8080/x", safe: false },
    { url: "http://[fe80::1]/x", safe: false },
    { url: "http://printer.local/x", safe: false },
    { url: "http://localhost:8080/x", safe: false },
    { url: "http://198.18.0.1/x", safe: false },
    { url: "http://user:pw@10.0.0.1/x", safe: false },
    { url: "rtsp://0x7f.1/x", safe: false },
    { url: "rtsp://192.168.1.10:554/x", safe: false },
  ])("$url → $safe", ({ url, safe }) => {
    expect(isSafeMediaUrl(url)).toBe(safe);
  });

  it("never throws on values that are not text", () => {
    expect(isSafeMediaUrl(undefined as unknown as string)).toBe(false);
    expect(isSafeMediaUrl({} as unknown as string)).toBe(false);
  });

  it.each([
    { exempt: "127.0.0.1", url: "http://127.0.0.1:8080/player_api.php", safe: true },
    { exempt: "127.0.0.1", url: "http://0x7f.1/x", safe: true }, // the URL parser writes 127.0.0.1
    { exempt: "127.0.0.1", url: "http://127.0.0.2/x", safe: false },
    { exempt: "127.0.0.1", url: "ftp://127.0.0.1/x", safe: false },
    { exempt: " Printer.LOCAL ", url: "http://printer.local/x", safe: true },
    { exempt: "printer.local", url: "http://other.local/x", safe: false },
    { exempt: "::1", url: "http://[::1]:9000/x", safe: true },
    { exempt: "[::1]", url: "http://[::1]:9000/x", safe: true },
    { exempt: "192.168.1.10", url: "rtsp://192.168.1.10:554/x", safe: true },
  ])("with $exempt exempt: $url → $safe", ({ exempt, url, safe }) => {
    setExemptHost(exempt);
    expect(isSafeMediaUrl(url)).toBe(safe);
  });

  it("refuses the host again once the exemption is cleared", () => {
    setExemptHost("10.0.0.5");
    expect(isSafeMediaUrl("http://10.0.0.5/x")).toBe(true);
    setExemptHost(null);
    expect(isSafeMediaUrl("http://10.0.0.5/x")).toBe(false);
    setExemptHost("10.0.0.5");
    setExemptHost("");
    expect(isSafeMediaUrl("http://10.0.0.5/x")).toBe(false);
  });
});

describe("setExemptHost", () => {
  it("keeps one lower-cased host and hands each value to the host process", () => {
    const calls: unknown[] = [];
    vi.stubGlobal("appNative", { available: true, setAllowedHost: (h: unknown) => (calls.push(h), Promise.resolve(null)) });
    setExemptHost(" Panel.Example.COM ");
    expect(getExemptHost()).toBe("panel.example.com");
    setExemptHost("192.168.1.10");
    setExemptHost(null);
    setExemptHost("");
    expect(getExemptHost()).toBe("");
    expect(calls).toEqual(["panel.example.com", "192.168.1.10", null, null]);
  });

  it.each([
    { label: "no bridge", bridge: undefined },
    { label: "a bridge without the method", bridge: { available: true } },
    { label: "a method that throws", bridge: { available: true, setAllowedHost: () => { throw new Error("gone"); } } },
    { label: "a method that rejects", bridge: { available: true, setAllowedHost: () => Promise.reject(new Error("comandă indisponibilă")) } },
  ])("still exempts the host in the page with $label", async ({ bridge }) => {
    if (bridge) vi.stubGlobal("appNative", bridge);
    expect(() => setExemptHost("10.0.0.5")).not.toThrow();
    expect(isSafeMediaUrl("http://10.0.0.5/x")).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0)); // a rejection must not go unhandled
  });
});
