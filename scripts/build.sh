#!/usr/bin/env bash
# Builds the front end into dist/ and the host into build/host.
set -euo pipefail
cd "$(dirname "$0")/.."
npm run --silent build
cmake --preset dev -S host >/dev/null
cmake --build build/host
