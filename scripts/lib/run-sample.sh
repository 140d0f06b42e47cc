#!/usr/bin/env bash
# Inside a network namespace of its own (see netns-run.sh): starts the sample
# services (device portal, Xtream panel, DNS-over-HTTPS provider) and the
# program against them. Without a display the program runs under a virtual
# one, a screenshot is saved and the window is closed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/host/velora-player
envfile=$(mktemp)
node_modules/.bin/vite-node tests/fixtures/sample/main.ts "$envfile" &
services=$!
trap 'kill $services 2>/dev/null || true; rm -f "$envfile"' EXIT
for _ in $(seq 300); do [ -s "$envfile" ] && break; sleep 0.1; done
[ -s "$envfile" ] || { echo "run: the sample services did not start" >&2; exit 1; }
set -a; source "$envfile"; set +a

if [ -n "${DISPLAY:-}" ]; then
  "$bin"
  exit 0
fi

mkdir -p out
shot="$PWD/out/screenshot.png"
source scripts/lib/xvfb.sh
start_virtual_display
trap 'stop_virtual_display; kill $services 2>/dev/null || true; rm -f "$envfile"' EXIT
"$bin" & pid=$!
xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
# The sample portal attaches its playlist a few seconds after the device
# registers; give the home screen time to appear.
sleep "${VELORA_SETTLE_SECONDS:-14}"
import -window root "$shot"
echo "No display: Velora Player ran under a virtual display against the sample services; screenshot saved to $shot"
wmctrl -c 'Velora Player' || kill "$pid"
wait "$pid" || true
