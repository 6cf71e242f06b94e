#!/usr/bin/env bash
# Builds and runs every test: the portable code natively (plain and with
# AddressSanitizer/UndefinedBehaviorSanitizer), then the Windows build under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
jobs=$(nproc)

for preset in native native-asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  ctest --preset "$preset" -j "$jobs"
done

echo "== win32"
"$root/scripts/test-win.sh"
