#!/usr/bin/env bash
# Configures and builds one of the two build kinds:
#   release  optimised program, benchmarks included
#   test     AddressSanitizer + UndefinedBehaviorSanitizer build of everything, for the test suite
set -euo pipefail
kind=${1:-release}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/$kind"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  # The base directory makes cached objects reusable from a clone in any other folder.
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

case "$kind" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  test) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DKV_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind (release or test)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "${opts[@]}" >/dev/null
# A sanitizer compile of our larger files takes up to 1.5 GB: no more jobs than the memory holds.
jobs=$(nproc)
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${avail_kb:-0}" -gt 0 ]; then
  by_memory=$((avail_kb / 1536000))
  [ "$by_memory" -lt 1 ] && by_memory=1
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
cmake --build "$build" --parallel "$jobs"
