#!/usr/bin/env bash
# Builds the Windows configuration and runs its tests under Wine, with one
# wineserver for the whole run. Extra arguments go to ctest (-R NAME, -L LABEL).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

. "$root/scripts/build-log.sh"
run_logged build/win32-configure.log cmake --preset win32
run_logged build/win32-build.log cmake --build --preset win32 -j "$jobs"

export ZELO_WINEPREFIX="$root/build/win32/wineprefix"
. "$root/scripts/wine-env.sh"
wine_env_init
wine_prefix_ensure
wine_session_start "$root/build/win32/wineserver.log"
ctest --preset win32 "$@"
