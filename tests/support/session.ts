import { basename } from "node:path";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import { startSampleServices, type SampleServices } from "../fixtures/sample/services";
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

// The sample services for a suite. They listen on fixed ports, so another
// suite may hold them: waiting for it is part of the set-up.
export function sampleServicesSession(): { readonly services: SampleServices } {
  let services: SampleServices | undefined;
  beforeAll(async () => {
    services = await startSampleServices();
  }, 600_000);
  afterAll(async () => {
    await services?.close();
  });
  return {
    get services(): SampleServices {
      return services!;
    },
  };
}
