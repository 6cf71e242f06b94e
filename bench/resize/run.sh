#!/usr/bin/env bash
# Builds the native preset and runs the resize benchmark; extra arguments go
# to Google Benchmark (e.g. --benchmark_filter=super); by default each case
# runs five times and the table shows the medians.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
cmake --preset native >/dev/null
cmake --build --preset native --target bench_resize -j 8 >/dev/null
[ $# -gt 0 ] || set -- --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
exec "$root/build/native/bench/resize/bench_resize" "$@"
