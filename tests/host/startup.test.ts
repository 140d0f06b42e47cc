import { describe, expect, it } from "vitest";
import { displaySession } from "../support/session";

const quitLines = (log: string) => log.split("\n").filter((l) => /^\[t= *\d+\] \[destroy\] quitting mpv$/.test(l));

describe("the program on a 1920×1080 display", () => {
  const session = displaySession("1920x1080");
  const launch = (env: Record<string, string> = {}) => session.launch(env);

  it("opens at 1600×900 centred on first start, and closing saves the geometry and quits the player once", async () => {
    const p = launch();
    await p.start();
    const g = await p.geometry();
    expect([g.width, g.height]).toEqual([1600, 900]);
    expect(Math.abs(g.x + g.width / 2 - 960)).toBeLessThanOrEqual(16);
    expect(Math.abs(g.y + g.height / 2 - 540)).toBeLessThanOrEqual(40);

    expect(await p.close()).toBe(0);
    const saved = JSON.parse(p.readConfig("window-state.json") ?? "null");
    expect(saved).toMatchObject({ w: 1600, h: 900, maximized: false, fullscreen: false });
    expect(p.readConfig("window-state.json")).toMatch(/^\{"x":-?\d+,"y":-?\d+,"w":1600,"h":900,"maximized":false,"fullscreen":false\}$/);
    expect(quitLines(p.log())).toHaveLength(1);
  });

  it("reopens where it stood and as large as it was", async () => {
    const first = launch();
    await first.start();
    const before = await first.geometry();
    await first.close();
    const saved = first.readConfig("window-state.json")!;

    const second = launch();
    await second.start(`mkdir -p "${second.configDir}" && printf '%s' '${saved}' > "${second.configDir}/window-state.json";`);
    expect(await second.geometry()).toEqual(before);
    await second.close();
    expect(second.readConfig("window-state.json")).toBe(saved);
  });

  it("ignores a saved rectangle that no monitor shows and opens at the default size", async () => {
    const p = launch();
    await p.start(
      `mkdir -p "${p.configDir}" && printf '%s' '{"x":5000,"y":3000,"w":1280,"h":720,"maximized":false,"fullscreen":false}' > "${p.configDir}/window-state.json";`,
    );
    const g = await p.geometry();
    expect([g.width, g.height]).toEqual([1600, 900]);
    await p.close();
  });

  it("restores the maximized and fullscreen flags", async () => {
    for (const [flag, atom] of [
      ["maximized", "_NET_WM_STATE_MAXIMIZED_VERT"],
      ["fullscreen", "_NET_WM_STATE_FULLSCREEN"],
    ] as const) {
      const p = launch();
      const state = { x: 200, y: 100, w: 1280, h: 720, maximized: flag === "maximized", fullscreen: flag === "fullscreen" };
      await p.start(`mkdir -p "${p.configDir}" && printf '%s' '${JSON.stringify(state)}' > "${p.configDir}/window-state.json";`);
      expect(await p.waitForWmState(atom), atom).toBe(true);
      await p.close();
      // The normal rectangle stays the one saved before.
      expect(JSON.parse(p.readConfig("window-state.json")!)).toMatchObject({ ...state });
    }
  });

  it("starts with standard input and output closed, reopened on /dev/null", async () => {
    const p = launch();
    await p.start("exec 0<&- 1>&-;");
    expect(p.fdTarget(0)).toBe("/dev/null");
    expect(p.fdTarget(1)).toBe("/dev/null");
    expect(await p.close()).toBe(0);
  });
});

describe("the program on a display scaled by two", () => {
  const session = displaySession("3840x2160");

  it("keeps its size across runs instead of growing by the scale factor", async () => {
    const runs: string[] = [];
    for (let i = 0; i < 2; i++) {
      const p = session.launch({ GDK_SCALE: "2" });
      const seed = runs.at(-1) ?? '{"x":200,"y":100,"w":2400,"h":1400,"maximized":false,"fullscreen":false}';
      await p.start(`mkdir -p "${p.configDir}" && printf '%s' '${seed}' > "${p.configDir}/window-state.json";`);
      const g = await p.geometry();
      expect([g.width, g.height]).toEqual([2400, 1400]);
      await p.close();
      runs.push(p.readConfig("window-state.json")!);
    }
    expect(JSON.parse(runs[1]!)).toMatchObject({ w: 2400, h: 1400 });
    expect(runs[1]).toBe(runs[0]);
  });
});
