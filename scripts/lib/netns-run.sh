#!/usr/bin/env bash
# Runs a command in a network namespace of its own: only `lo`, with the
# documentation addresses the fixtures listen on. Nothing inside can reach
# any other network, so a forgotten address fails instead of leaving the
# machine.
set -euo pipefail
exec unshare -n -- bash -c '
  ip link set lo up
  ip addr add 203.0.113.10/32 dev lo
  ip addr add 203.0.113.20/32 dev lo
  ip addr add 198.51.100.20/32 dev lo
  ip -6 addr add 2001:db8::10/128 dev lo
  exec "$@"' bash "$@"
