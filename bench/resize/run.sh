#!/usr/bin/env bash
# Builds the native preset and runs the resize benchmark against OpenCV, then
# the 32-bit Windows build's resize on the same cases under Wine, and prints
# one table of both (bench/resize/table.py). Extra arguments go to Google
# Benchmark (e.g. --benchmark_filter=super); by default each case runs five
# times and the tables show the medians. Without the cross compiler or Wine
# the table has the native figures only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target bench_resize -j "$(nproc)" >/dev/null

win32_tsv=
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target bench_resize_win32 -j "$(nproc)" >/dev/null
  export ZELO_WINEPREFIX="$root/build/win32/wineprefix"
  . "$root/scripts/wine-env.sh"
  wine_env_init
  wine_prefix_ensure
  # Started before the native run, so that the prefix's own processes have
  # settled by the time the Windows build is timed.
  wine_session_start "$root/build/win32/wineserver.log"
  win32_tsv="$root/build/win32/bench/resize_win32/times.tsv"
fi

[ $# -gt 0 ] || set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
native_json="$root/build/native/bench/resize/times.json"
"$root/build/native/bench/resize/bench_resize" "$@" --benchmark_out="$native_json" --benchmark_out_format=json

if [ -n "$win32_tsv" ]; then
  echo
  wine "$root/build/win32/bench/resize_win32/bench_resize_win32.exe" --tsv 2>&1 >"$win32_tsv" | tr -d '\r'
  tr -d '\r' <"$win32_tsv" >"$win32_tsv.tmp" && mv "$win32_tsv.tmp" "$win32_tsv"
fi
echo
python3 "$root/bench/resize/table.py" "$native_json" ${win32_tsv:+"$win32_tsv"}
