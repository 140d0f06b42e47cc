# Starts a virtual display with a window manager (see virtual-display.sh)
# and exports DISPLAY for it; stop_virtual_display ends it again.
start_virtual_display() {
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh" 1920x1080 >"$fifo" &
  VIRTUAL_DISPLAY_PID=$!
  local display=''
  read -r display <"$fifo"; rm -f "$fifo"
  if [ -z "$display" ]; then
    wait "$VIRTUAL_DISPLAY_PID"; VIRTUAL_DISPLAY_PID=''
    return 1
  fi
  export DISPLAY="$display"
}
stop_virtual_display() {
  [ -n "${VIRTUAL_DISPLAY_PID:-}" ] || return 0
  kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
  wait "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
  VIRTUAL_DISPLAY_PID=''
}
