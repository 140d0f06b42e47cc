#!/usr/bin/env bash
# Builds the front end into dist/ and the host into build/host: the plain
# bundle, never the one with the end-to-end test hooks (dist-e2e/, embedded
# only by the test program in build/host-e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
npm run --silent build
cmake --preset dev -S host >/dev/null
cmake --build build/host
