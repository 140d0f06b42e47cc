// Adds up the results of every runner into one closing line.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0, failed = 0, skipped = 0;
for (const name of readdirSync(dir)) {
  const text = readFileSync(join(dir, name), "utf8");
  if (name.endsWith(".json")) {
    const r = JSON.parse(text);
    passed += r.numPassedTests ?? 0;
    failed += r.numFailedTests ?? 0;
    // A file that fails to load fails no test of its own, yet it failed.
    if ((r.numFailedTests ?? 0) === 0) failed += r.numFailedTestSuites ?? 0;
    skipped += (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
  } else if (name.endsWith(".xml")) {
    const suite = text.match(/<testsuite\b[^>]*>/);
    if (!suite) continue;
    const attr = (k) => Number((suite[0].match(new RegExp(`\\b${k}="(\\d+)"`)) ?? [])[1] ?? 0);
    const total = attr("tests"), fails = attr("failures") + attr("errors"), skips = attr("skipped") + attr("disabled");
    passed += total - fails - skips;
    failed += fails;
    skipped += skips;
  }
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
