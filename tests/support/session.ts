import { basename } from "node:path";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { startDisplay, type VirtualDisplay } from "./display";
import { Program } from "./program";

// One virtual display for a suite; every program a test launches is ended
// and its directories removed after the test.
export function displaySession(size = "1920x1080") {
  let screen: VirtualDisplay | undefined;
  const programs: Program[] = [];
  beforeAll(async () => {
    screen = await startDisplay(size);
  });
  afterEach(async () => {
    await Promise.all(programs.splice(0).map((p) => p.dispose()));
  });
  afterAll(async () => {
    await screen?.stop();
  });
  return {
    get display(): string {
      return screen!.display;
    },
    launch(env: Record<string, string> = {}, sharedWith?: Program): Program {
      // The artefacts of a run are named after the file and test that made it.
      const { testPath, currentTestName } = expect.getState();
      const p = new Program(screen!.display, env, `${basename(testPath ?? "suite", ".test.ts")}-${currentTestName ?? ""}`);
      if (sharedWith) Object.assign(p, { home: sharedWith.home, configDir: sharedWith.configDir, tmpDir: sharedWith.tmpDir });
      programs.push(p);
      return p;
    },
  };
}
