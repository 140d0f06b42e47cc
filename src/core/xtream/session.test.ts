import { afterEach, describe, expect, it, vi } from "vitest";
import { getExemptHost, setExemptHost } from "../guard";
import { parseXtreamUrl, playerApiUrl, type XtreamSession } from "./session";

afterEach(() => {
  vi.unstubAllGlobals();
  setExemptHost(null);
});

describe("parseXtreamUrl", () => {
  it.each<{ label: string; url: string; want: XtreamSession | null }>([
    // address and port
    { label: "a port, a path and other query keys", url: "http://panel.example.com:8080/get.php?username=ana&password=secret&type=m3u_plus", want: { baseUrl: "http://panel.example.com:8080/", username: "ana", password: "secret" } },
    { label: "the default port of http", url: "http://panel.example.com:80/get.php?username=ana&password=secret&type=m3u_plus", want: { baseUrl: "http://panel.example.com/", username: "ana", password: "secret" } },
    { label: "the default port of https", url: "https://panel.example.com:443/get.php?username=ana&password=secret", want: { baseUrl: "https://panel.example.com/", username: "ana", password: "secret" } },
    { label: "https on another port", url: "https://panel.example.com:8443/player_api.php?username=ana&password=secret", want: { baseUrl: "https://panel.example.com:8443/", username: "ana", password: "secret" } },
    { label: "port 80 on https", url: "https://panel.example.com:80/?username=a&password=b", want: { baseUrl: "https://panel.example.com:80/", username: "a", password: "b" } },
    { label: "capitals in scheme and host", url: "HTTP://Panel.Example.COM:8080/get.php?username=ana&password=secret", want: { baseUrl: "http://panel.example.com:8080/", username: "ana", password: "secret" } },
    { label: "a deep path and a fragment", url: "http://p.example.com:2095/a/b/get.php?username=a&password=b&output=ts#x", want: { baseUrl: "http://p.example.com:2095/", username: "a", password: "b" } },
    { label: "an IPv6 host", url: "http://[2001:db8::1]:8080/get.php?username=a&password=b", want: { baseUrl: "http://[2001:db8::1]:8080/", username: "a", password: "b" } },
    { label: "surrounding white space", url: "  http://p.example.com/get.php?username=a&password=b \n", want: { baseUrl: "http://p.example.com/", username: "a", password: "b" } },
    { label: "encoded credentials", url: "http://p.example.com/get.php?username=ana%2Fb&password=p%26q%3F%2F", want: { baseUrl: "http://p.example.com/", username: "ana/b", password: "p&q?/" } },
    // tokens
    { label: "a token line", url: "http://p.example.com:8080/get.php?username=ana&token=tkn123&type=m3u_plus", want: { baseUrl: "http://p.example.com:8080/", username: "ana", password: "", token: "tkn123" } },
    { label: "a password wins over a token", url: "http://p.example.com/get.php?username=ana&token=t&password=p", want: { baseUrl: "http://p.example.com/", username: "ana", password: "p" } },
    { label: "an empty password with a token", url: "http://p.example.com/get.php?username=ana&password=&token=t", want: { baseUrl: "http://p.example.com/", username: "ana", password: "", token: "t" } },
    // not Xtream lines
    { label: "a user name alone", url: "http://p.example.com/get.php?username=ana", want: null },
    { label: "an empty password", url: "http://p.example.com/get.php?username=ana&password=", want: null },
    { label: "no user name", url: "http://p.example.com/get.php?password=secret", want: null },
    { label: "an empty user name", url: "http://p.example.com/get.php?username=&password=secret", want: null },
    { label: "a plain playlist", url: "http://lists.example.com/tv.m3u", want: null },
    { label: "ftp", url: "ftp://p.example.com/get.php?username=a&password=b", want: null },
    { label: "a scheme that only begins with http", url: "httpx://p.example.com/get.php?username=a&password=b", want: null },
    { label: "no scheme", url: "//p.example.com/get.php?username=a&password=b", want: null },
    { label: "not an address", url: "username=a&password=b", want: null },
    { label: "empty", url: "", want: null },
    { label: "white space", url: "   ", want: null },
  ])("$label", ({ url, want }) => {
    expect(parseXtreamUrl(url)).toStrictEqual(want);
  });

  it("never throws on values that are not text", () => {
    expect(parseXtreamUrl(null as unknown as string)).toBeNull();
    expect(parseXtreamUrl(42 as unknown as string)).toBeNull();
  });

  // Which host is exempt follows the line in use, not the last address read.
  it("leaves the guard's exempt host alone", () => {
    const pushed: unknown[] = [];
    vi.stubGlobal("appNative", { available: true, setAllowedHost: (h: unknown) => (pushed.push(h), Promise.resolve(null)) });
    setExemptHost("line-in-use.example.com");
    parseXtreamUrl("http://192.168.1.20:8080/get.php?username=a&password=b");
    parseXtreamUrl("http://other.example.com/get.php?username=a&token=t");
    expect(getExemptHost()).toBe("line-in-use.example.com");
    expect(pushed).toEqual(["line-in-use.example.com"]);
  });
});

describe("playerApiUrl", () => {
  it.each([
    { session: { baseUrl: "http://p.test:8080/", username: "ana", password: "secret" }, want: "http://p.test:8080/player_api.php?username=ana&password=secret" },
    { session: { baseUrl: "http://p.test/", username: "a/b?c&d", password: "p&q=r/ s" }, want: "http://p.test/player_api.php?username=a%2Fb%3Fc%26d&password=p%26q%3Dr%2F%20s" },
    { session: { baseUrl: "http://p.test/", username: "ana", password: "", token: "t/k&n" }, want: "http://p.test/player_api.php?username=ana&token=t%2Fk%26n" },
    { session: { baseUrl: "http://p.test/", username: "ana", password: "pw", token: "" }, want: "http://p.test/player_api.php?username=ana&password=pw" },
  ])("$want", ({ session, want }) => {
    expect(playerApiUrl(session)).toBe(want);
  });
});
