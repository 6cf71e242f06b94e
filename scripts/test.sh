#!/usr/bin/env bash
# Builds and runs every test: the portable code natively (plain and with
# AddressSanitizer/UndefinedBehaviorSanitizer), then the Windows build under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
. "$root/scripts/build-log.sh"
jobs=$(nproc)

for preset in native native-asan; do
  echo "== $preset"
  run_logged "build/$preset-configure.log" cmake --preset "$preset"
  run_logged "build/$preset-build.log" cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== win32"
"$root/scripts/test-win.sh"
