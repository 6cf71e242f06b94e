#!/usr/bin/env bash
# Builds the Windows configuration and runs its tests under Wine, with one
# wineserver for the whole run. Extra arguments go to ctest (-R NAME, -L LABEL).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs" >/dev/null

export ZELO_WINEPREFIX="$root/build/win32/wineprefix"
. "$root/scripts/wine-env.sh"
wine_env_init
wine_prefix_ensure
wine_session_start "$root/build/win32/wineserver.log"
ctest --preset win32 "$@"
