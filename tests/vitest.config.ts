import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// End-to-end suites: the real program under a virtual display and the page
// in a real browser, with every server on loopback.
export default defineConfig({
  root: fileURLToPath(new URL("..", import.meta.url)),
  test: {
    include: ["tests/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
