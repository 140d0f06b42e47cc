#!/bin/sh
# Runs one test of the network suite as an unprivileged user, who cannot make
# the suite's namespace: the run must fail and say why, never pass by
# skipping (a pass would vouch for guard tests that never ran).
#   fails_without_namespace.sh <velora_netns_tests>
suite=$1
out=$(setpriv --reuid=65534 --regid=65534 --clear-groups -- "$suite" --gtest_filter=FetchUrls.RefusedSchemesAndMissingHosts 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -eq 0 ]; then
  echo "the network suite passed without its namespace" >&2
  exit 1
fi
printf '%s\n' "$out" | grep -q "could not set up its network namespace" || {
  echo "the network suite failed without naming its namespace" >&2
  exit 1
}
