#!/usr/bin/env bash
# Sets everything up, builds, and starts Velora Player. Without a display it
# runs under a virtual one, saves a screenshot and closes the window again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
bin=build/host/velora-player

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin"
fi

mkdir -p out
shot="$PWD/out/screenshot.png"
source scripts/lib/xvfb.sh
start_virtual_display
trap stop_virtual_display EXIT
"$bin" & pid=$!
xdotool search --sync --onlyvisible --name 'Velora Player' >/dev/null
sleep "${VELORA_SETTLE_SECONDS:-3}"
import -window root "$shot"
echo "No display: Velora Player ran under a virtual display; screenshot saved to $shot"
wmctrl -c 'Velora Player' || kill "$pid"
wait "$pid" || true
