import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Each file runs a real program (UI, web and network processes rendering in
// software) or a Chromium, plus its own display and fixture servers: one
// file keeps about two cores busy. With a worker per core a loaded CI
// machine ran out of time in the start-up waits; half the cores, at most
// four, keeps every wait well inside its timeout.
const MAX_FILES_AT_ONCE = Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2)));

// End-to-end suites: the real program under a virtual display and the page
// in a real browser, with every server on loopback.
export default defineConfig({
  root: fileURLToPath(new URL("..", import.meta.url)),
  test: {
    include: ["tests/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: MAX_FILES_AT_ONCE,
    minWorkers: 1,
  },
});
