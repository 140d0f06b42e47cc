#!/usr/bin/env bash
# Runs a virtual display (Xvfb with openbox as window manager: maximize,
# fullscreen and a polite close all need one) until it gets TERM, INT or HUP.
# Prints the display (":N") once the window manager owns the screen; exits
# non-zero without printing anything when no display could be started.
#
# Usage: virtual-display.sh [WIDTHxHEIGHT]
#
# The display number must be free on the whole machine, not only in this
# network namespace: the lock files and the socket files in /tmp are shared
# by every namespace, while the abstract sockets Xvfb checks are not. So a
# number is taken only when it has neither a lock file nor a socket file, and
# its lock file is held, in the format X servers write, until the server is
# gone. Xvfb is told the number with -displayfd only to learn when it
# listens; -displayfd keeps Xvfb from locking by itself.
set -uo pipefail

size=${1:-1920x1080}
# The window manager starts in well under a second on an idle machine; a
# machine busy with other runs has taken several.
readonly WM_START_SECONDS=60
readonly WM_STARTS=3
# Far more numbers than this machine will ever run displays at once.
readonly LAST_NUMBER=999

number=''
lock=''
lock_holder=''
xvfb_pid=''
wm_pid=''
wm_log=''
fifo=''

in_use() { [ -e "$1" ] || [ -L "$1" ]; }

# Written as X servers write theirs: a temporary file linked into place, so
# no reader sees it half written and only one of two racing writers wins.
take_lock() {
  local n=$1 tmp="/tmp/.tX$1-lock.$$"
  printf '%10d\n' "$2" >"$tmp" && chmod 444 "$tmp" || { rm -f "$tmp"; return 1; }
  ln "$tmp" "/tmp/.X$n-lock" 2>/dev/null
  local taken=$?
  rm -f "$tmp"
  [ $taken -eq 0 ] && lock_holder=$2
  return $taken
}

# Names the server itself once it runs, as its own lock would.
hand_lock_to() {
  local tmp="/tmp/.tX$number-lock.$$"
  printf '%10d\n' "$1" >"$tmp" && chmod 444 "$tmp" && mv -f "$tmp" "$lock" && lock_holder=$1
}

# Once the server is gone its lock is stale, and another server may already
# have replaced it with its own: only ours goes.
release_lock() {
  [ -n "$lock" ] || return 0
  [ "$(cat "$lock" 2>/dev/null)" = "$(printf '%10d' "$lock_holder")" ] && rm -f "$lock"
  lock='' lock_holder=''
}

stop() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  # The server removes its own socket file on the way out; the lock goes
  # only once it has.
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  release_lock
  rm -f "$wm_log" "$fifo"
  wm_pid='' xvfb_pid='' wm_log='' fifo=''
}
trap 'stop; exit 0' TERM INT HUP

# Starts Xvfb on a number whose lock this script holds; fails when the
# server does not come up (its abstract socket taken in this namespace).
start_server() {
  fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  Xvfb ":$number" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local ready=''
  read -r ready <"$fifo"
  rm -f "$fifo"; fifo=''
  if [ "$ready" != "$number" ]; then
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=''
    return 1
  fi
}

for ((n = 0; n <= LAST_NUMBER; n++)); do
  in_use "/tmp/.X$n-lock" && continue
  in_use "/tmp/.X11-unix/X$n" && continue
  take_lock "$n" "$$" || continue
  number=$n lock="/tmp/.X$n-lock"
  # A server that writes no lock file may have come between the two looks.
  if ! in_use "/tmp/.X11-unix/X$n" && start_server; then
    hand_lock_to "$xvfb_pid"
    break
  fi
  release_lock
  number=''
done
if [ -z "$number" ]; then
  echo "virtual-display: no display number from 0 to $LAST_NUMBER was free" >&2
  exit 1
fi

export DISPLAY=":$number"
wm_log=$(mktemp)
# The window manager owns the screen once it has named itself on the root
# window: ours, not one that reached this server from elsewhere. openbox has
# been seen to end at once, unexplained, while several displays started
# together: it gets a few starts, and the last one's words on failure.
owned=''
for ((start = 1; start <= WM_STARTS; start++)); do
  openbox >"$wm_log" 2>&1 &
  wm_pid=$!
  deadline=$((SECONDS + WM_START_SECONDS))
  while ((SECONDS < deadline)); do
    if xprop -root _OPENBOX_PID 2>/dev/null | grep -qx "_OPENBOX_PID(CARDINAL) = $wm_pid"; then owned=1; break; fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  # One still running has had its time.
  if [ -n "$owned" ] || kill -0 "$wm_pid" 2>/dev/null; then break; fi
done
if [ -z "$owned" ]; then
  if kill -0 "$wm_pid" 2>/dev/null; then why="did not take $DISPLAY within $WM_START_SECONDS s"; else why="ended before it took $DISPLAY, $WM_STARTS times"; fi
  echo "virtual-display: openbox $why: $(tr '\n' ' ' <"$wm_log")" >&2
  stop
  exit 1
fi

echo "$DISPLAY"
# Waits for a stop signal; a server that ends by itself ends the display.
while [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
  wait "$xvfb_pid" 2>/dev/null
done
stop
exit 1
