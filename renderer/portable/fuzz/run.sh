#!/usr/bin/env bash
# Builds the frame-fitting fuzz target with clang into build/fuzz-fitting and
# runs it; the arguments go to libFuzzer (default: a short smoke run).
#   renderer/portable/fuzz/run.sh                     # 20000 inputs
#   renderer/portable/fuzz/run.sh -max_total_time=600 # ten minutes
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$here/../../../build/fuzz-fitting"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
[ $# -gt 0 ] || set -- -runs=20000
exec "$build/frame_fitting_fuzz" -seed=1 "$@"
