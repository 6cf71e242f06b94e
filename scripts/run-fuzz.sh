#!/usr/bin/env bash
# Builds a libFuzzer project with clang and runs its target.
#   scripts/run-fuzz.sh SOURCE_DIR BUILD_NAME TARGET [libFuzzer args]
# It builds into build/BUILD_NAME; without libFuzzer arguments it makes a short
# smoke run of 20000 inputs from a fixed seed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$1 build="$root/build/$2" target=$3
shift 3
. "$root/scripts/build-log.sh"
run_logged "$build-configure.log" \
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_logged "$build-build.log" cmake --build "$build"
[ $# -gt 0 ] || set -- -runs=20000
exec "$build/$target" -seed=1 "$@"
