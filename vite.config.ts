import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The host embeds exactly one script bundle and one style sheet, so the build
// must not split chunks; the names keep a content hash for cache busting.
// A build with the end-to-end test hooks (VITE_E2E_HOOKS=1) goes to its own
// directory, so the plain bundle in dist/ never carries them, whatever ran
// before.
const e2eHooks = process.env.VITE_E2E_HOOKS === "1";

export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: e2eHooks ? "dist-e2e" : "dist",
    emptyOutDir: true,
    target: "es2020",
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith(".css")) ? "assets/style-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "host/src/**/*.test.ts", "host/tools/**/*.test.ts"],
  },
});
