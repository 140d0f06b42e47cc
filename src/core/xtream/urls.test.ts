import { afterEach, describe, expect, it, vi } from "vitest";
import { setPrefs } from "../stores/playbackPrefs";
import type { StreamFormat } from "../stores/playbackPrefs";
import { catchupExt, episodeUrl, imageUrl, liveExt, liveStreamUrl, movieUrl, timeshiftUrl } from "./urls";

const plain = { baseUrl: "http://p.test:8080/", username: "ana", password: "secret" };
const awkward = { baseUrl: "http://p.test/", username: "a/b?c&d", password: "p&q?/ #" };
const token = { baseUrl: "http://p.test/", username: "ana", password: "", token: "tk/n?&" };

const DESKTOP = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const TIZEN = "Mozilla/5.0 (SMART-TV; LINUX; Tizen 6.5) AppleWebKit/537.36 (KHTML, like Gecko) Version/6.5 TV Safari/537.36";
const WEBOS = "Mozilla/5.0 (Web0S; Linux/SmartTV) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/79.0 Safari/537.36 WebAppManager";
const WEBOS_LOWER = "Mozilla/5.0 (webos; Linux) AppleWebKit/537.36";

function platform(ua: string, format: StreamFormat) {
  vi.stubGlobal("navigator", { userAgent: ua });
  setPrefs({ streamFormat: format });
}

afterEach(() => {
  vi.unstubAllGlobals();
  setPrefs({ streamFormat: "auto" });
});

describe("stream extensions", () => {
  it.each([
    { ua: DESKTOP, format: "auto" as const, live: "m3u8", catchup: "m3u8" },
    { ua: DESKTOP, format: "ts" as const, live: "ts", catchup: "ts" },
    { ua: DESKTOP, format: "m3u8" as const, live: "m3u8", catchup: "m3u8" },
    { ua: TIZEN, format: "auto" as const, live: "ts", catchup: "ts" },
    { ua: TIZEN, format: "m3u8" as const, live: "m3u8", catchup: "m3u8" },
    { ua: WEBOS, format: "auto" as const, live: "ts", catchup: "m3u8" },
    { ua: WEBOS, format: "ts" as const, live: "ts", catchup: "m3u8" }, // archives are HLS on webOS whatever the choice
    { ua: WEBOS_LOWER, format: "auto" as const, live: "ts", catchup: "m3u8" },
  ])("$format on $ua: live $live, catch-up $catchup", ({ ua, format, live, catchup }) => {
    platform(ua, format);
    expect(liveExt()).toBe(live);
    expect(catchupExt()).toBe(catchup);
  });

  it("live addresses take the extension of the moment", () => {
    platform(TIZEN, "auto");
    expect(liveStreamUrl(plain, 101)).toBe("http://p.test:8080/live/ana/secret/101.ts");
    platform(DESKTOP, "auto");
    expect(liveStreamUrl(plain, 101)).toBe("http://p.test:8080/live/ana/secret/101.m3u8");
  });
});

describe("stream addresses", () => {
  it.each([
    { label: "live", got: () => liveStreamUrl(plain, 101, "ts"), want: "http://p.test:8080/live/ana/secret/101.ts" },
    { label: "live, text id", got: () => liveStreamUrl(plain, "102", "m3u8"), want: "http://p.test:8080/live/ana/secret/102.m3u8" },
    { label: "live, encoded credentials", got: () => liveStreamUrl(awkward, 1, "ts"), want: "http://p.test/live/a%2Fb%3Fc%26d/p%26q%3F%2F%20%23/1.ts" },
    { label: "live, token as it is", got: () => liveStreamUrl(token, 1, "ts"), want: "http://p.test/tkn/tk/n?&/1.ts" },
    { label: "movie", got: () => movieUrl(plain, 1001, "mkv"), want: "http://p.test:8080/movie/ana/secret/1001.mkv" },
    { label: "movie without extension", got: () => movieUrl(plain, 1001), want: "http://p.test:8080/movie/ana/secret/1001.mp4" },
    { label: "movie, blank extension", got: () => movieUrl(plain, 1001, "  "), want: "http://p.test:8080/movie/ana/secret/1001.mp4" },
    { label: "movie, null extension", got: () => movieUrl(plain, 1001, null), want: "http://p.test:8080/movie/ana/secret/1001.mp4" },
    { label: "movie, encoded credentials", got: () => movieUrl(awkward, 7, "mp4"), want: "http://p.test/movie/a%2Fb%3Fc%26d/p%26q%3F%2F%20%23/7.mp4" },
    { label: "movie, token", got: () => movieUrl(token, 7, "avi"), want: "http://p.test/tkn/tk/n?&/movie/7.avi" },
    { label: "episode", got: () => episodeUrl(plain, "20011", "mkv"), want: "http://p.test:8080/series/ana/secret/20011.mkv" },
    { label: "episode without extension", got: () => episodeUrl(plain, 20011, ""), want: "http://p.test:8080/series/ana/secret/20011.mp4" },
    { label: "episode, token", got: () => episodeUrl(token, 5), want: "http://p.test/tkn/tk/n?&/series/5.mp4" },
  ])("$label", ({ got, want }) => {
    expect(got()).toBe(want);
  });
});

describe("timeshiftUrl", () => {
  it.each([
    { start: "2024-04-09 01:33:00", minutes: 90, want: "http://p.test:8080/timeshift/ana/secret/90/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: 0.4, want: "http://p.test:8080/timeshift/ana/secret/1/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: 0.5, want: "http://p.test:8080/timeshift/ana/secret/1/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: 1.5, want: "http://p.test:8080/timeshift/ana/secret/2/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: 89.4, want: "http://p.test:8080/timeshift/ana/secret/89/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: 0, want: "http://p.test:8080/timeshift/ana/secret/1/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09 01:33:00", minutes: -30, want: "http://p.test:8080/timeshift/ana/secret/1/2024-04-09:01-33/101.m3u8" },
    { start: "2024-04-09\t01:33", minutes: 60, want: "http://p.test:8080/timeshift/ana/secret/60/2024-04-09:01-33/101.m3u8" },
    { start: " 2024-04-09  23:59:59 ", minutes: 60, want: "http://p.test:8080/timeshift/ana/secret/60/2024-04-09:23-59/101.m3u8" },
    // no address
    { start: "2024-04-09T01:33:00", minutes: 60, want: "" },
    { start: "2024-4-9 1:33", minutes: 60, want: "" },
    { start: "1712619180", minutes: 60, want: "" },
    { start: "", minutes: 60, want: "" },
    { start: "2024-04-09 01:33:00", minutes: NaN, want: "" },
    { start: "2024-04-09 01:33:00", minutes: Infinity, want: "" },
  ])("$start for $minutes minutes", ({ start, minutes, want }) => {
    platform(DESKTOP, "auto");
    expect(timeshiftUrl(plain, 101, start, minutes)).toBe(want);
  });

  it("encodes the credentials and has no address on a token line", () => {
    platform(TIZEN, "auto");
    expect(timeshiftUrl(awkward, 5, "2024-04-09 01:33:00", 30)).toBe("http://p.test/timeshift/a%2Fb%3Fc%26d/p%26q%3F%2F%20%23/30/2024-04-09:01-33/5.ts");
    expect(timeshiftUrl(token, 5, "2024-04-09 01:33:00", 30)).toBe("");
  });
});

describe("imageUrl", () => {
  it.each([
    { path: "http://img.example.com/a.png", want: "http://img.example.com/a.png" },
    { path: "  HTTPS://img.example.com/a.png ", want: "HTTPS://img.example.com/a.png" },
    { path: "/images/a.png", want: "http://p.test:8080/images/a.png" },
    { path: "images/a.png", want: "http://p.test:8080/images/a.png" },
    { path: "///images/a.png", want: "http://p.test:8080/images/a.png" },
    { path: "", want: undefined },
    { path: "   ", want: undefined },
    { path: null, want: undefined },
    { path: undefined, want: undefined },
  ])("$path", ({ path, want }) => {
    expect(imageUrl(plain, path)).toBe(want);
  });

  it("joins a base with several trailing slashes once", () => {
    expect(imageUrl({ ...plain, baseUrl: "http://p.test//" }, "/a.png")).toBe("http://p.test/a.png");
  });
});
