import { describe, expect, it } from "vitest";
import { lineOfStream, type StreamLine } from "./continueLines";

const xc = (baseUrl: string, username: string, password: string, token?: string): StreamLine => ({
  kind: "xc",
  session: { baseUrl, username, password, ...(token === undefined ? {} : { token }) },
});

// Lines in the portal's order, named by their line keys.
const ANA = xc("http://panel.test:8080/", "ana", "pa");
const BOB = xc("http://panel.test:8080/", "bob", "pb"); // same server, another account
const ANA_ELSEWHERE = xc("https://other.test/", "ana", "pa"); // another server, same account
const TOKEN = xc("http://tok.test/", "tina", "", "T0K");
const UNICODE = xc("http://panel.test:8080/", "jürgen", "p/w");
const PLAIN_M3U: StreamLine = { kind: "m3u", url: "http://lists.test/mine.m3u" };
// An M3U playlist a panel serves for one account: its streams name that account.
const PANEL_M3U_URL = "http://m3u.test/get.php?username=carol&password=pc&type=m3u_plus";
const PANEL_M3U: StreamLine = { kind: "m3u", url: PANEL_M3U_URL };
const LINES = [ANA, BOB, ANA_ELSEWHERE, TOKEN, UNICODE, PLAIN_M3U, PANEL_M3U];

describe("lineOfStream", () => {
  it.each<[string, string, string | undefined]>([
    // Xtream accounts
    ["Ana's film", "http://panel.test:8080/movie/ana/pa/7.mkv", "http://panel.test:8080/|ana"],
    ["Bob's episode, same server", "http://panel.test:8080/series/bob/pb/7.mp4", "http://panel.test:8080/|bob"],
    ["Ana's account on the other server", "https://other.test/movie/ana/pa/7.mkv", "https://other.test/|ana"],
    ["the server written with another case", "http://PANEL.test:8080/movie/bob/pb/7.mkv", "http://panel.test:8080/|bob"],
    ["a changed password: the line is its server and user", "http://panel.test:8080/movie/ana/new/7.mkv", "http://panel.test:8080/|ana"],
    ["a token line's film", "http://tok.test/tkn/T0K/movie/7.mkv", "http://tok.test/|tina"],
    ["an escaped user and password", "http://panel.test:8080/movie/j%C3%BCrgen/p%2Fw/7.mkv", "http://panel.test:8080/|jürgen"],
    // M3U lines
    ["a plain M3U list's own stream", "http://cdn.test/films/7.mp4", undefined],
    ["a stream of the account a panel's M3U list names", "http://m3u.test/movie/carol/pc/7.mkv", PANEL_M3U_URL],
    // built by no listed line
    ["another port", "http://panel.test:9090/movie/ana/pa/7.mkv", undefined],
    ["another scheme", "https://panel.test:8080/movie/ana/pa/7.mkv", undefined],
    ["an account no line has", "http://panel.test:8080/movie/dan/pd/7.mkv", undefined],
    ["a token no line has", "http://tok.test/tkn/OTHER/movie/7.mkv", undefined],
    ["not a film or an episode", "http://panel.test:8080/live/ana/pa/7.ts", undefined],
    ["a path of another shape", "http://panel.test:8080/movie/ana/7.mkv", undefined],
    ["no address", "", undefined],
    ["no address at all", "not an address", undefined],
  ])("%s", (_label, url, key) => {
    expect(lineOfStream(url, LINES)).toBe(key);
  });

  it("answers the first line in the portal's order when two share the account", () => {
    const m3uUrl = "http://panel.test:8080/get.php?username=ana&password=pa";
    const lines: StreamLine[] = [{ kind: "m3u", url: m3uUrl }, xc("http://panel.test:8080/", "ana", "pa")];
    expect(lineOfStream("http://panel.test:8080/movie/ana/pa/7.mkv", lines)).toBe(m3uUrl);
  });

  it("answers nothing without lines", () => {
    expect(lineOfStream("http://panel.test:8080/movie/ana/pa/7.mkv", [])).toBeUndefined();
  });
});
