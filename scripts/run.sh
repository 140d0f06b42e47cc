#!/usr/bin/env bash
# Sets everything up, builds, and starts Velora Player against the bundled
# sample services (a device portal with a demo playlist, an Xtream panel and
# a DNS-over-HTTPS provider), all inside a network namespace of their own so
# that the program's guard is on and nothing leaves this machine. Without a
# display it runs under a virtual one and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec scripts/lib/netns-run.sh scripts/lib/run-sample.sh
