#!/usr/bin/env bash
# Builds the native preset and the resize benchmark against OpenCV, and the
# 32-bit Windows build's resize bench, then runs both in rounds, a native run
# and a Windows run under Wine one after the other, so that each ratio
# between them is taken within a few seconds; prints one table of medians
# over the rounds (bench/resize/table.py). ROUNDS sets their number (5).
# Extra arguments go to Google Benchmark in every round (e.g.
# --benchmark_filter=super); each round's own output is kept in
# build/native/bench/resize/round-N.log. Without the cross compiler or Wine
# the table has the native figures only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
rounds=${ROUNDS:-5}
. "$root/scripts/build-log.sh"
run_logged build/native-configure.log cmake --preset native
run_logged build/native-build.log cmake --build --preset native --target bench_resize -j "$(nproc)"
native_dir="$root/build/native/bench/resize"

win32=
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  run_logged build/win32-configure.log cmake --preset win32
  run_logged build/win32-build.log cmake --build --preset win32 --target bench_resize_win32 -j "$(nproc)"
  export ZELO_WINEPREFIX="$root/build/win32/wineprefix"
  . "$root/scripts/wine-env.sh"
  wine_env_init
  wine_prefix_ensure
  wine_session_start "$root/build/win32/wineserver.log"
  win32="$root/build/win32/bench/resize_win32"
fi

results=()
for round in $(seq "$rounds"); do
  "$native_dir/bench_resize" "$@" --benchmark_out="$native_dir/round-$round.json" --benchmark_out_format=json \
    >"$native_dir/round-$round.log" 2>&1
  results+=("$native_dir/round-$round.json")
  [ "$round" -gt 1 ] || head -n 1 "$native_dir/round-$round.log"
  if [ -n "$win32" ]; then
    # The path line goes to stderr, shown once; the times to the table.
    wine "$win32/bench_resize_win32.exe" --tsv --rounds=2 2>"$win32/round-$round.log" | tr -d '\r' \
      >"$win32/round-$round.tsv"
    results+=("$win32/round-$round.tsv")
    [ "$round" -gt 1 ] || tr -d '\r' <"$win32/round-$round.log"
  fi
done
echo
python3 "$root/bench/resize/table.py" "${results[@]}"
