import { describe, expect, it, vi } from "vitest";
import { lineHost, linesFromStatus, nextCurrentLine, pickCandidate, toLine, type Line } from "./lines";
import type { PortalPlaylist } from "./portalClient";
import { getUnlockedVersion, isLocked, subscribeUnlocked, unlockPlaylist } from "./unlockedPlaylists";

function playlist(id: number, fields: Partial<PortalPlaylist> = {}): PortalPlaylist {
  return { id, name: "List " + id, url: `http://lists${id}.velora.test/list.m3u`, type: "m3u", protected: false, ...fields };
}

describe("toLine", () => {
  it.each<[string, PortalPlaylist, Line["kind"], string]>([
    ["an xc list with user and password", playlist(1, { type: "xc", url: "http://Panel.velora.test:8080/get.php?username=ana&password=p1" }), "xc", "http://panel.velora.test:8080/"],
    ["an xc list with a token", playlist(2, { type: "xc", url: "https://panel.velora.test/player_api.php?username=ana&token=t0k" }), "xc", "https://panel.velora.test/"],
    // no password nor token: the address is used as a plain list
    ["an xc list with only a user", playlist(3, { type: "xc", url: "http://panel.velora.test/get.php?username=ana" }), "m3u", ""],
    ["an xc list that is no URL", playlist(4, { type: "xc", url: "panel without scheme" }), "m3u", ""],
    // credentials do not make an m3u list an Xtream line
    ["an m3u list with credentials", playlist(5, { url: "http://panel.velora.test/get.php?username=ana&password=p1" }), "m3u", ""],
  ])("reads %s", (_label, p, kind, baseUrl) => {
    const line = toLine(p);
    expect(line.kind).toBe(kind);
    expect(line.playlist).toBe(p);
    if (line.kind === "xc") expect(line.session.baseUrl).toBe(baseUrl);
    else expect(line.url).toBe(p.url);
  });

  it("keeps the portal's order", () => {
    const playlists = [playlist(9), playlist(2), playlist(5)];
    const lines = linesFromStatus({ mac: "", device_key: "", name: "", playlists });
    expect(lines.map((l) => l.playlist.id)).toEqual([9, 2, 5]);
  });
});

describe("pickCandidate", () => {
  const open1 = toLine(playlist(11));
  const locked2 = toLine(playlist(12, { protected: true }));
  const open3 = toLine(playlist(13));

  it.each<[string, Line[], string | null, number | null]>([
    ["the remembered line", [open1, locked2, open3], "13", 13],
    ["the remembered line even when locked", [open1, locked2, open3], "12", 12],
    ["the first open line when the remembered one is gone", [locked2, open1, open3], "99", 11],
    ["the first open line when nothing is remembered", [locked2, open3], null, 13],
    ["the first line when all are locked", [locked2, toLine(playlist(14, { protected: true }))], null, 12],
    ["nothing without lines", [], "11", null],
  ])("picks %s", (_label, lines, saved, want) => {
    expect(pickCandidate(lines, saved)?.playlist.id ?? null).toBe(want);
  });
});

describe("nextCurrentLine", () => {
  const base = playlist(21, { type: "xc", url: "http://panel.velora.test/get.php?username=u&password=p" });
  const current = toLine(base);
  const other = toLine(playlist(22));

  it.each<[string, Partial<PortalPlaylist>, "kept" | "replaced"]>([
    ["listed unchanged", {}, "kept"],
    ["renamed", { name: "Renamed" }, "replaced"],
    ["given a new address", { url: "http://panel.velora.test/get.php?username=u&password=q" }, "replaced"],
    // both change what the line is: locked, or read another way
    ["made protected", { protected: true }, "replaced"],
    ["declared as another type", { type: "m3u" }, "replaced"],
  ])("handles the current playlist %s", (_label, change, want) => {
    const listed = toLine({ ...base, ...change });
    const next = nextCurrentLine(current, [other, listed], other);
    expect(next).toBe(want === "kept" ? current : listed);
  });

  it("moves to the candidate when the current playlist is gone, or when there is none", () => {
    expect(nextCurrentLine(current, [other], other)).toBe(other);
    expect(nextCurrentLine(null, [other, current], other)).toBe(other);
  });

  it("locks a line that the portal made protected", () => {
    const locked = nextCurrentLine(current, [toLine({ ...base, protected: true })], other);
    expect(isLocked(locked?.playlist)).toBe(true);
  });
});

describe("lineHost", () => {
  it.each<[string, Line | null, string]>([
    ["an Xtream line", toLine(playlist(31, { type: "xc", url: "http://PANEL.velora.test:8080/get.php?username=u&password=p" })), "panel.velora.test"],
    ["an M3U line", toLine(playlist(32, { url: " https://Lists.velora.test/a.m3u " })), "lists.velora.test"],
    ["an IPv6 M3U line", toLine(playlist(33, { url: "http://[fd00::7]:81/a.m3u" })), "[fd00::7]"],
    ["an address that does not parse", toLine(playlist(34, { url: "not a url" })), ""],
    ["no line", null, ""],
  ])("is the host of %s", (_label, line, host) => {
    expect(lineHost(line)).toBe(host);
  });
});

describe("unlocked playlists", () => {
  it.each<[string, PortalPlaylist | null | undefined, boolean]>([
    ["an open playlist", playlist(41), false],
    ["a protected playlist", playlist(42, { protected: true }), true],
    ["a missing playlist", undefined, false],
    ["a null playlist", null, false],
  ])("treats %s as locked: %s", (_label, p, locked) => {
    expect(isLocked(p)).toBe(locked);
  });

  it("unlocks one playlist for this run and tells the listeners", () => {
    const p = playlist(43, { protected: true });
    const other = playlist(44, { protected: true });
    const listener = vi.fn();
    const unsubscribe = subscribeUnlocked(listener);
    const before = getUnlockedVersion();

    unlockPlaylist(43);

    expect([isLocked(p), isLocked(other)]).toEqual([false, true]);
    expect(getUnlockedVersion()).toBe(before + 1);
    expect(listener).toHaveBeenCalledTimes(1);
    unsubscribe();
    unlockPlaylist(44);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
