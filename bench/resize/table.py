#!/usr/bin/env python3
"""One table of the resize benchmarks of a run: per case the native time,
OpenCV's, their ratio, the 32-bit Windows build's time under Wine and its
ratio to native. Times are medians where the native run repeated its cases.

  table.py NATIVE_JSON [WIN32_TSV]

NATIVE_JSON is Google Benchmark's JSON output of bench_resize (benchmarks
"ours/CASE" and "opencv/CASE"); WIN32_TSV holds bench_resize_win32's "--tsv"
lines, "CASE<TAB>ms". A case missing on one side is shown with "-".
"""
import json
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def native_times(path):
    """Milliseconds per run name, as the native bench's own table keeps them."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for run in runs:
        if run.get("error_occurred"):
            continue
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        times[run["run_name"]] = run["real_time"] * UNIT_MS[run.get("time_unit", "ns")]
    return times


def win32_times(path):
    times = {}
    with open(path) as f:
        for line in f:
            name, _, ms = line.strip().partition("\t")
            if ms:
                times[name] = float(ms)
    return times


def cell(value, format):
    return format % value if value is not None else "-"


def ratio(numerator, denominator):
    return numerator / denominator if numerator is not None and denominator else None


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    native = native_times(argv[1])
    win32 = win32_times(argv[2]) if len(argv) == 3 else {}
    cases = [name.split("/", 1)[1] for name in native if name.startswith("ours/")]
    cases += [name for name in win32 if name not in cases]
    print("%-38s %10s %10s %10s %10s %12s" % ("case (ms per frame)", "native", "opencv", "opencv/nat", "win32",
                                             "win32/native"))
    for case in cases:
        ours, cv, win = native.get("ours/" + case), native.get("opencv/" + case), win32.get(case)
        print("%-38s %10s %10s %10s %10s %12s" % (case, cell(ours, "%.3f"), cell(cv, "%.3f"),
                                                  cell(ratio(cv, ours), "%.2fx"), cell(win, "%.3f"),
                                                  cell(ratio(win, ours), "%.2fx")))


if __name__ == "__main__":
    main(sys.argv)
