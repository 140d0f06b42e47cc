# Starts Xvfb on a free display number with a window manager (needed for
# maximize, fullscreen and a graceful close), and stops them again.
start_virtual_display() {
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r display_number <"$fifo"; rm -f "$fifo"
  export DISPLAY=":$display_number"
  openbox >/dev/null 2>&1 &
  WM_PID=$!
  # The window manager owns the screen once it has set its supporting window.
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}
stop_virtual_display() {
  kill "${WM_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
}
