#!/usr/bin/env bash
# Frames per second through SendFrameToDriverEx into the simulated camera,
# beside the bare resize of the same frame: builds the Windows configuration
# and runs the benchmark under Wine in the test prefix.
#
#   bash scripts/bench-frame-path.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. "$root/scripts/build-log.sh"
run_logged build/win32-configure.log cmake --preset win32
run_logged build/win32-build.log cmake --build --preset win32 -j "$(nproc)" --target bench_frame_path camsim_setup

export ZELO_WINEPREFIX="$root/build/win32/wineprefix"
. "$root/scripts/wine-env.sh"
wine_env_init
wine_prefix_ensure
wine_session_start "$root/build/win32/wineserver.log"
wine "$root/build/win32/camsim/bin/camsim_setup.exe" install >>"$root/build/win32/wineserver.log" 2>&1
wine "$root/build/win32/bench/frame_path/bench_frame_path.exe"
