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
# One wineserver for the whole run: the simulated camera's driver lives as long
# as it does. Its output goes to a file so that it does not hold ours open.
wineserver -k >/dev/null 2>&1 || true
wineserver -p >"$root/build/win32/wineserver.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Start the prefix's system processes (services, device host) now, with their
# output going to the log: started later by a test, they would keep ctest's
# pipe open after the test ends.
wineboot >>"$root/build/win32/wineserver.log" 2>&1
ctest --preset win32 "$@"
