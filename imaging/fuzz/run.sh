#!/usr/bin/env bash
# Builds the resize fuzz target with clang into build/fuzz and runs it; the
# arguments go to libFuzzer (default: a short smoke run).
#   imaging/fuzz/run.sh                     # 20000 inputs
#   imaging/fuzz/run.sh -max_total_time=600 # ten minutes
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/../../scripts/run-fuzz.sh" "$here" fuzz resize_fuzz "$@"
