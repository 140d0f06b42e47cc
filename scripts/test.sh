#!/usr/bin/env bash
# Sets everything up and runs every suite; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
mkdir -p out/test-results
rm -f out/test-results/*
status=0
step() { echo "== $*"; }

step "front end: type check and build (plain into dist/, with the test hooks into dist-e2e/)"
npm run --silent build || status=1
npm run --silent build:e2e || status=1

step "front end: unit tests"
npx vitest run --reporter=default --reporter=json --outputFile.json=out/test-results/vitest-unit.json || status=1

step "front end: the unit tests that read the local clock, in a zone offset by :45 from UTC"
TZ=Asia/Kathmandu npx vitest run src/screens/guide src/screens/catchup src/screens/live/shortEpg.test.ts src/app/useClock.test.ts src/core/stores/continueWatching.test.ts \
  --reporter=default --reporter=json --outputFile.json=out/test-results/vitest-unit-tz.json || status=1

step "host: build and unit tests"
if cmake --preset dev -S host >/dev/null && cmake --build build/host; then
  (cd build/host && ctest --output-on-failure -j"$(nproc)" --output-junit ../../out/test-results/ctest.xml) || status=1
else
  status=1
fi

step "host: unit tests under AddressSanitizer and UBSan"
if cmake --preset sanitize -S host >/dev/null && cmake --build build/host-sanitize; then
  (cd build/host-sanitize && ctest --output-on-failure -j"$(nproc)" --output-junit ../../out/test-results/ctest-sanitize.xml) || status=1
else
  status=1
fi

step "host: release build (the program only: it must compile, with no test hook and no test key)"
if cmake --preset release -S host >/dev/null; then
  cmake --build build/host-release --target velora-player || status=1
else
  status=1
fi

step "host: the end-to-end test program (front end with its test hooks)"
if cmake --preset e2e -S host >/dev/null; then
  cmake --build build/host-e2e || status=1
else
  status=1
fi

step "end to end: the real program and the page in a browser"
scripts/lib/netns-run.sh node_modules/.bin/vitest run --config tests/vitest.config.ts --reporter=default --reporter=json --outputFile.json=out/test-results/vitest-e2e.json || status=1

node scripts/lib/summarize.mjs out/test-results || status=1
exit $status
