import { describe, expect, it } from "vitest";
import { en } from "../../src/core/i18n/en";
import { DEMO_PLAYLIST, LONG_FILM_ID, SECOND_DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { PLAYED_STREAM } from "../support/player";
import type { Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// Two lines of one panel, under two users, list the same films under the
// same stream ids. A film left halfway on one line is resumed on that line
// only: the other line plays its own copy from the start, and leaving that
// one early does not take the first line's place away.
describe("continue watching per line in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();

  const NAMES = ["data-poster", "data-cat"];
  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 120);
  const playing = (user: string) =>
    `(() => { const v = document.querySelector('video'); return v && v.currentTime > 0.5 && ${PLAYED_STREAM}(v).endsWith('/movie/${user}/parola/${LONG_FILM_ID}.mkv'); })()`;
  const currentTime = (page: Inspector) => page.peek<number>("document.querySelector('video').currentTime");

  interface Place {
    id: string;
    user: string;
    positionMs: number;
  }
  const places = async (page: Inspector): Promise<Place[]> =>
    ((await page.peek<{ id: string; linie?: string; positionMs: number }[]>("JSON.parse(localStorage.getItem('continue_watching') ?? '[]')")) ?? []).map((e) => ({
      id: String(e.id),
      user: e.linie?.split("|")[1] ?? "",
      positionMs: e.positionMs,
    }));

  /** From the home screen to the long film's player, on the line in use. */
  async function playFilm(p: Program, page: Inspector, user: string): Promise<void> {
    await page.waitForFocus(en.tile_live, NAMES);
    await keys(p, "Right", "Return");
    await page.waitFor("document.querySelector('[data-route=movies] [data-poster]')", 30_000);
    await page.waitForFocus("10", NAMES);
    await keys(p, "Right");
    await page.waitForFocus(LONG_FILM_ID, NAMES);
    await keys(p, "Return");
    await page.waitForFocus(`▶ ${en.play}`, NAMES);
    await keys(p, "Return");
    await page.waitFor(playing(user), 60_000);
  }

  /** From the player back to the home screen. */
  async function leaveFilm(p: Program, page: Inspector): Promise<void> {
    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await page.waitForFocus(LONG_FILM_ID, NAMES);
    await keys(p, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=home]')", 30_000);
  }

  /** The program started on both lines, at its home screen. */
  async function startHome(p: Program): Promise<Inspector> {
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    return page;
  }

  /** Line one's film: two steps of 10 s forward, then away, back at the home screen. */
  async function leaveHalfway(p: Program, page: Inspector): Promise<void> {
    await playFilm(p, page, "demo");
    await keys(p, "Right", "Right");
    await page.waitFor("document.querySelector('video').currentTime > 20", 30_000);
    await leaveFilm(p, page);
  }

  /** From the home screen, through Settings, to the line of that playlist. */
  async function switchLine(p: Program, page: Inspector, name: string): Promise<void> {
    await page.waitForFocus(en.tile_live, NAMES);
    await keys(p, "Down", "Right");
    await page.waitForFocus(en.tile_playlists, NAMES);
    await keys(p, "Return");
    await page.waitFor("document.querySelector('#settings-panel [data-sn]')", 30_000);
    await page.waitForFocus(en.tile_playlists, NAMES);
    await keys(p, "Right");
    // From the row the focus entered, up or down to the playlist's own.
    const row = `${name} · XC`;
    const rows = "[...document.querySelectorAll('#settings-panel [data-sn]')]";
    await page.waitFor(`${rows}.includes(document.activeElement)`);
    const steps = await page.peek<number>(`${rows}.findIndex((e) => e.getAttribute('aria-label') === ${JSON.stringify(row)}) - ${rows}.indexOf(document.activeElement)`);
    if (steps) await keys(p, ...Array<string>(Math.abs(steps)).fill(steps > 0 ? "Down" : "Up"));
    await page.waitForFocus(row);
    await keys(p, "Return");
    await page.waitFor(`document.querySelector('[data-route=home]')?.innerText.includes(${JSON.stringify(`${en.label_playlist}: ${name}`)})`, 30_000);
  }

  it("resumes a film on its own line only, and leaving the same film early on another line keeps that place", async () => {
    sample.services.attach([DEMO_PLAYLIST, SECOND_DEMO_PLAYLIST]);
    const p = session.launch(sample.services.env);
    const page = await startHome(p);

    // Line one: left halfway; the place is kept for this line.
    await leaveHalfway(p, page);
    const kept = await places(page);
    expect(kept).toEqual([{ id: LONG_FILM_ID, user: "demo", positionMs: expect.any(Number) }]);
    expect(kept[0].positionMs).toBeGreaterThan(20_000);

    // Line two: the same id starts at the beginning, and is left before 10 s.
    await switchLine(p, page, SECOND_DEMO_PLAYLIST.name);
    await playFilm(p, page, "demo2");
    expect(await currentTime(page)).toBeLessThan(10);
    await leaveFilm(p, page);
    expect(await places(page)).toEqual(kept);

    // Line one again: its place is still there and still used.
    await switchLine(p, page, DEMO_PLAYLIST.name);
    await playFilm(p, page, "demo");
    expect(await currentTime(page)).toBeGreaterThan(kept[0].positionMs / 1000 - 2);
  }, 300_000);

  // An older build saved the place without its line: the film's address
  // still names the panel and the user, and so the line that played it.
  it("files a place saved without its line under the line whose user played it, so the other line's film neither resumes there nor takes it", async () => {
    sample.services.attach([DEMO_PLAYLIST, SECOND_DEMO_PLAYLIST]);
    const first = session.launch(sample.services.env);
    let page = await startHome(first);
    await leaveHalfway(first, page);
    await page.evaluate(
      "(localStorage.setItem('continue_watching', JSON.stringify(JSON.parse(localStorage.getItem('continue_watching')).map(({ linie, ...e }) => e))), true)",
    );
    const old = await places(page);
    expect(old).toEqual([{ id: LONG_FILM_ID, user: "", positionMs: expect.any(Number) }]);
    page.evaluate("appNative.exit()").catch(() => undefined);
    expect(await first.exited).toBe(0);

    const second = session.launch(sample.services.env, first);
    page = await startHome(second);
    const filed = [{ ...old[0], user: "demo" }];
    expect(await places(page)).toEqual(filed);

    await switchLine(second, page, SECOND_DEMO_PLAYLIST.name);
    await playFilm(second, page, "demo2");
    expect(await currentTime(page)).toBeLessThan(10);
    await leaveFilm(second, page);
    expect(await places(page)).toEqual(filed);
  }, 300_000);
});
