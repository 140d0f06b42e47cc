#!/bin/sh
# Compares the velorafetch proxy path (serve + guarded fetch) with a plain
# libcurl fetch of the same loopback URL, for a 40 MB and a 4 KB body, and
# prints the ratios proxy/plain: throughput, median and p95 latency, peak
# memory. Runs inside a fresh network namespace (root needed); not run by CI.
#
#   sudo sh bench/proxy_bench.sh            # from the repository root
#   ITERATIONS_BIG=10 ITERATIONS_SMALL=500 sh bench/proxy_bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/host"
out="$root/build/bench"
big=${ITERATIONS_BIG:-10}
small=${ITERATIONS_SMALL:-500}

[ -f "$build/build.ninja" ] || cmake --preset dev -S "$root/host" >/dev/null
cmake --build "$build" --target velora_net >/dev/null
mkdir -p "$out"
# The network feature's library and those of the folders below it, users first.
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -I"$root/host/src" -I"$root/host" -I"$build/generated" -I"$root/host/tests/net/netns" \
    "$root/bench/proxy_bench_driver.cpp" "$root/host/tests/net/netns/http_fixture.cpp" \
    "$build/libvelora_net.a" "$build/libvelora_doh.a" "$build/libvelora_mpv.a" "$build/libvelora_platform.a" \
    "$build/libvelora_context.a" "$build/libvelora_base.a" \
    $(pkg-config --libs libcurl libidn2 libbrotlidec libbrotlienc libsodium libarchive) -pthread \
    -o "$out/proxy_bench_driver"

# serve writes its "[punte]" log line per request into TMPDIR.
export TMPDIR="$out"
unshare -n sh -c '
  set -eu
  ip link set lo up
  d="$1"; big="$2"; small="$3"
  for size in 41943040:$big 4096:$small; do
    bytes=${size%%:*}; n=${size#*:}
    "$d" curl "$bytes" "$n"
    "$d" serve "$bytes" "$n"
  done
' bench "$out/proxy_bench_driver" "$big" "$small" | LC_ALL=C awk '
  { mode=$1; key=$2; med[mode,key]=$4; p95[mode,key]=$5; tp[mode,key]=$6; rss[mode,key]=$7; keys[key]=1
    printf "%-6s %9d bytes x%-4d median %9.3f ms  p95 %9.3f ms  %9.1f MB/s  peak %8d kB\n", $1, $2, $3, $4, $5, $6, $7 }
  END {
    print ""
    print "ratios (proxy / plain libcurl):"
    for (k in keys)
      printf "  %9d bytes: throughput %.2f  median %.2f  p95 %.2f  peak memory %.2f\n", k,
        tp["serve",k]/tp["curl",k], med["serve",k]/med["curl",k], p95["serve",k]/p95["curl",k], rss["serve",k]/rss["curl",k]
  }'
