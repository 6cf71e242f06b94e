#!/usr/bin/env bash
# Builds the resize fuzz target with clang into build/fuzz and runs it; the
# arguments go to libFuzzer (default: a short smoke run).
#   imaging/fuzz/run.sh                     # 20000 inputs
#   imaging/fuzz/run.sh -max_total_time=600 # ten minutes
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$here/../../build/fuzz"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
[ $# -gt 0 ] || set -- -runs=20000
exec "$build/resize_fuzz" -seed=1 "$@"
