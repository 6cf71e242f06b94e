#!/usr/bin/env bash
# Builds the frame-fitting fuzz target with clang into build/fuzz-fitting and
# runs it; the arguments go to libFuzzer (default: a short smoke run).
#   renderer/portable/fuzz/run.sh                     # 20000 inputs
#   renderer/portable/fuzz/run.sh -max_total_time=600 # ten minutes
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../../../scripts/run-fuzz.sh" "$here" fuzz-fitting frame_fitting_fuzz "$@"
