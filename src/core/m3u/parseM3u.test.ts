import { CORPUS_DIR } from "../../testing/corpus";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { parseM3u, type M3uEntry } from "./parseM3u";

const CORPUS = CORPUS_DIR;

function corpus(file: string): string {
  return readFileSync(join(CORPUS, "m3u", file), "utf8");
}

const lf = (...lines: string[]) => lines.join("\n");

describe("parseM3u reads entries", () => {
  it.each<{ label: string; text: string; want: M3uEntry[] }>([
    // names
    { label: "the title after the attributes", text: lf('#EXTINF:-1 tvg-id="a" group-title="Știri",Digi 24 HD', "http://h.test/1"), want: [{ name: "Digi 24 HD", url: "http://h.test/1", group: "Știri" }] },
    { label: "a comma inside group-title", text: lf('#EXTINF:-1 group-title="News, Sport",CNN', "http://h.test/1"), want: [{ name: "CNN", url: "http://h.test/1", group: "News, Sport" }] },
    { label: "commas inside logo and user agent", text: lf('#EXTINF:-1 tvg-logo="http://i.test/a,b.png" user-agent="X (KHTML, like Gecko)",Agro', "http://h.test/1"), want: [{ name: "Agro", url: "http://h.test/1", logo: "http://i.test/a,b.png" }] },
    { label: "commas in the title itself", text: lf('#EXTINF:-1 tvg-id="x",The Good, the Bad', "http://h.test/1"), want: [{ name: "The Good, the Bad", url: "http://h.test/1" }] },
    { label: "unpaired quotes: first comma", text: lf('#EXTINF:-1 tvg-name="Bob,Channel 5', "http://h.test/1"), want: [{ name: "Channel 5", url: "http://h.test/1" }] },
    { label: "a trailing comma: empty name", text: lf('#EXTINF:-1 tvg-id="x",', "http://h.test/1"), want: [{ name: "", url: "http://h.test/1" }] },
    { label: "no comma: Channel", text: lf("#EXTINF:-1", "http://h.test/1"), want: [{ name: "Channel", url: "http://h.test/1" }] },
    { label: "spaces around the title", text: lf("#EXTINF:-1,   Pro TV  ", "http://h.test/1"), want: [{ name: "Pro TV", url: "http://h.test/1" }] },
    // attributes
    { label: "attribute names in any case", text: lf('#EXTINF:-1 TVG-LOGO="L" Group-Title="G",A', "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1", logo: "L", group: "G" }] },
    { label: "empty attribute values", text: lf('#EXTINF:-1 tvg-logo="" group-title="",A', "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1", logo: "", group: "" }] },
    { label: "the first of two group-title", text: lf('#EXTINF:-1 group-title="one" group-title="two",A', "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1", group: "one" }] },
    { label: "values as they stand", text: lf('#EXTINF:-1 tvg-logo="http://i.test/?a=1&amp;b=2",A', "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1", logo: "http://i.test/?a=1&amp;b=2" }] },
    { label: "no unquoted or single-quoted values", text: lf("#EXTINF:-1 tvg-logo=http://i.test/a.png group-title='G',A", "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1" }] },
    // what lies between #EXTINF and its address
    { label: "a player option line", text: lf("#EXTINF:-1,A", "#EXTVLCOPT:http-user-agent=VLC", "#KODIPROP:inputstream=adaptive", "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1" }] },
    { label: "#EXTGRP, which is not a group-title", text: lf("#EXTINF:-1,A", "#EXTGRP:Filme", "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1" }] },
    { label: "blank and indented lines", text: lf("  #EXTINF:-1,A  ", "", "   ", "\thttp://h.test/1  "), want: [{ name: "A", url: "http://h.test/1" }] },
    { label: "an entry without address replaced by the next", text: lf("#EXTINF:-1,A", "#EXTINF:-1,B", "http://h.test/2"), want: [{ name: "B", url: "http://h.test/2" }] },
    { label: "a BOM before the first #EXTINF", text: lf("\uFEFF#EXTINF:-1,A", "http://h.test/1"), want: [{ name: "A", url: "http://h.test/1" }] },
    // text that makes no entry
    { label: "an empty text", text: "", want: [] },
    { label: "the header alone", text: lf("#EXTM3U x-tvg-url=\"http://e.test/epg.xml\"", ""), want: [] },
    { label: "addresses without #EXTINF", text: lf("#EXTM3U", "http://h.test/1", "http://h.test/2"), want: [] },
    { label: "#extinf in lower case", text: lf("#extinf:-1,A", "http://h.test/1"), want: [] },
    { label: "an HTML 404 page", text: lf("<!DOCTYPE html>", "<html><head><title>404 Not Found</title></head>", "<body><h1>Not Found</h1>", "<p>The requested URL /get.php was not found, sorry.</p>", "</body></html>"), want: [] },
    { label: "udp drops the entry and the address after it", text: lf("#EXTINF:-1,A", "udp://@225.50.66.11:1234", "http://h.test/1"), want: [] },
  ])("$label", ({ text, want }) => {
    expect(parseM3u(text)).toStrictEqual(want);
  });

  it.each([
    // accepted, any case
    { line: "http://h.test/1", taken: true },
    { line: "https://h.test/1.m3u8?token=a", taken: true },
    { line: "HTTP://H.TEST/1", taken: true },
    { line: "rtmp://h.test/live/1", taken: true },
    { line: "rtmps://h.test/live/1", taken: true },
    { line: "rtsp://h.test:554/1", taken: true },
    { line: "RTSP://h.test:554/1", taken: true },
    // just outside
    { line: "rtspx://h.test/1", taken: false },
    { line: "rtmpt://h.test/1", taken: false },
    { line: "httpx://h.test/1", taken: false },
    { line: "http:/h.test/1", taken: false },
    { line: "http//h.test/1", taken: false },
    { line: "//h.test/1", taken: false },
    { line: "udp://@225.50.66.11:1234", taken: false },
    { line: "rtp://@239.0.0.1:5000", taken: false },
    { line: "mms://h.test/1", taken: false },
    { line: "stream/chunklist.m3u8", taken: false },
    { line: "[NO PUBLIC STREAM]", taken: false },
  ])("takes $line as an address: $taken", ({ line, taken }) => {
    expect(parseM3u(lf("#EXTINF:-1,A", line)).length).toBe(taken ? 1 : 0);
  });

  it("reads carriage return and line feed like line feed", () => {
    const text = lf('#EXTM3U', '#EXTINF:-1 group-title="G",A ', "#EXTVLCOPT:x=y", "", "http://h.test/1", "#EXTINF:-1,B", "rtsp://h.test/2", "");
    expect(parseM3u(text.replace(/\n/g, "\r\n"))).toStrictEqual(parseM3u(text));
    expect(parseM3u(text)).toHaveLength(2);
  });
});

describe("parseM3u on real playlists", () => {
  // Counts come from the files themselves: #EXTINF lines, minus the entries whose
  // next address line has another scheme (udp, mms, "[NO PUBLIC STREAM]") and
  // those replaced by a later #EXTINF before any address.
  it.each<{ file: string; count: number; spot: [number, M3uEntry][] }>([
    {
      file: "iptv-org.tests.playlist_generate.index.crlf.m3u", // CRLF, user agents with commas
      count: 11,
      spot: [
        [0, { name: "5AAB TV", url: "http://158.69.124.9:1935/5aabtv/5aabtv/playlist.m3u8", logo: "", group: "Undefined" }],
        [1, { name: "Andorra TV (720p) [Not 24/7]", url: expect.stringMatching(/^http:\/\/1111296894\.rsc\.cdn77\.org\/LS-ATL-54548-6\/index2\.m3u8\|Referer=/) as unknown as string, logo: "", group: "Undefined" }],
      ],
    },
    {
      file: "smolnp-IPTVru.film_d-tv.bom-crlf.m3u", // BOM, CRLF
      count: 577,
      spot: [[0, { name: "Джон Уик 3 [США/2019]", url: "http://dmi3y-tv.ru/hls/film/DJONUIK3.m3u8", group: "ФИЛЬМЫ" }]],
    },
    {
      file: "smolnp-IPTVru.IPTVru.2022-11-30.extgrp.m3u", // 140 entries, 20 of them udp, groups only in #EXTGRP
      count: 120,
      spot: [
        [0, { name: "CGTN Русский", url: "http://liveru.cgtn.com/1000r/prog_index.m3u8" }],
        [1, { name: "RTД", url: "https://hls.rt.com/hls/rtdru.m3u8" }],
      ],
    },
    {
      file: "smolnp-IPTVru.IPTVru.m3u", // 330 entries, 17 replaced before their address
      count: 313,
      spot: [],
    },
    { file: "iptv-org.streams.al.m3u", count: 21, spot: [] },
    { file: "free-tv.playlist.m3u8", count: 2050, spot: [] }, // 9 "[NO PUBLIC STREAM]"
    { file: "ipytv.iptv-org.m3u", count: 4598, spot: [] }, // 3 mms/mmsh, 1 without any address
    {
      file: "ipytv.m3u_plus_unencoded_logo.m3u", // commas inside tvg-logo
      count: 4,
      spot: [[1, { name: "Vacanze 90", url: "http://myown.link:80/luke/109163/78282", logo: "https://some.image.service.com/images/%2C,%2C,%2C.png" }]],
    },
  ])("$file", ({ file, count, spot }) => {
    const entries = parseM3u(corpus(file));
    expect(entries).toHaveLength(count);
    for (const [index, entry] of spot) expect(entries[index]).toStrictEqual(entry);
    for (const e of entries) expect(e.url).toMatch(/^(https?|rtmps?|rtsp):\/\//i);
  });

  it("keeps the last #EXTINF of a run without addresses", () => {
    const entries = parseM3u(corpus("smolnp-IPTVru.IPTVru.m3u"));
    const renTv = entries.filter((e) => e.name.startsWith("Рен ТВ"));
    // "Рен ТВ (HD)" has no address line of its own and gives way to the next entry
    expect(renTv.map((e) => e.name)).toEqual(["Рен ТВ (EDTV 576p)", "Рен ТВ Int (EDTV 576p)"]);
  });
});

// The corpus files carry the parse of two other libraries. This player reads
// less, and differently:
// - only http(s), rtmp(s) and rtsp addresses make an entry; relative paths are dropped;
// - the group is group-title alone; #EXTGRP is skipped like any directive, so
//   where a library took the #EXTGRP group the group-title value is expected;
// - names are trimmed (" name,with comma" becomes "name,with comma");
// - a logo or group that the line does not carry is absent, not "".
describe("parseM3u against other parsers' expected results", () => {
  interface FreearheyItem { name: string; url: string; tvg: { logo: string }; group: { title: string } }
  interface IpytvChannel { name: string; url: string; attributes: Record<string, string> }

  const ACCEPTED = /^(https?|rtmps?|rtsp):\/\//i;
  const groupTitleOverExtgrp: Record<string, string> = {
    "Channel 1 (Tested)": "Music",
    "Test Channel": "Entertainment",
  };

  function fromFreearhey(item: FreearheyItem): M3uEntry {
    const entry: M3uEntry = { name: item.name.trim(), url: item.url };
    if (item.tvg.logo !== "") entry.logo = item.tvg.logo;
    const group = groupTitleOverExtgrp[entry.name] ?? item.group.title;
    if (group !== "") entry.group = group;
    return entry;
  }

  function fromIpytv(channel: IpytvChannel): M3uEntry {
    const entry: M3uEntry = { name: channel.name.trim(), url: channel.url };
    if ("tvg-logo" in channel.attributes) entry.logo = channel.attributes["tvg-logo"];
    if ("group-title" in channel.attributes) entry.group = channel.attributes["group-title"];
    return entry;
  }

  it.each(["base", "kodi", "pipe", "url_tvg", "vlcopt"])("iptv-playlist-parser %s", (name) => {
    const expected = JSON.parse(corpus(`expected/iptv-playlist-parser.${name}.expected.json`)) as { items: FreearheyItem[] };
    const want = expected.items.filter((i) => ACCEPTED.test(i.url)).map(fromFreearhey);
    expect(want.length).toBeGreaterThan(0);
    expect(parseM3u(corpus(`iptv-playlist-parser.${name}.m3u`))).toStrictEqual(want);
  });

  it("ipytv m3u_plus", () => {
    const expected = JSON.parse(corpus("expected/ipytv.m3u_plus.expected.json")) as { channels: IpytvChannel[] };
    expect(parseM3u(corpus("ipytv.m3u_plus.m3u"))).toStrictEqual(expected.channels.map(fromIpytv));
  });
});
