#!/usr/bin/env python3
"""One table of the resize benchmarks: per case the native time, OpenCV's,
their ratio, the 32-bit Windows build's time under Wine and its ratio to
native. The runs come in rounds, each a native run and a Windows run made
one after the other; every figure is the median over the rounds, each ratio
the median of the rounds' own ratios, with their lowest and highest in
brackets, so that a burst of load on the machine moves a ratio only when it
hits most rounds.

  table.py NATIVE_JSON [WIN32_TSV] [NATIVE_JSON [WIN32_TSV]] ...

NATIVE_JSON is Google Benchmark's JSON output of bench_resize (benchmarks
"ours/CASE" and "opencv/CASE"); WIN32_TSV, which follows the native run of
its round, holds bench_resize_win32's "--tsv" lines, "CASE<TAB>ms". A case
missing on one side is shown with "-".
"""
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def native_times(path):
    """Milliseconds per run name, the median where the run repeated a case."""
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


def read_rounds(paths):
    rounds = []
    for path in paths:
        if path.endswith(".json"):
            rounds.append((native_times(path), {}))
        elif rounds:
            rounds[-1][1].update(win32_times(path))
        else:
            sys.exit("table.py: %s comes before any native run" % path)
    return rounds


def median(values):
    return statistics.median(values) if values else None


def time_cell(values):
    return "%.3f" % median(values) if values else "-"


def ratio_cell(values):
    if not values:
        return "-"
    if len(values) == 1:
        return "%.2fx" % values[0]
    return "%.2fx (%.2f-%.2f)" % (median(values), min(values), max(values))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    rounds = read_rounds(argv[1:])
    cases = []
    for native, win32 in rounds:
        cases += [name.split("/", 1)[1] for name in native if name.startswith("ours/")]
        cases += list(win32)
    cases = list(dict.fromkeys(cases))
    print("%d round(s); ratios: median (lowest-highest) of the rounds' own" % len(rounds))
    print("%-36s %8s %8s %-20s %8s %-20s" % ("case (ms per frame)", "native", "opencv", "opencv/native", "win32",
                                            "win32/native"))
    for case in cases:
        ours, cv, win, cv_ratio, win_ratio = [], [], [], [], []
        for native, win32 in rounds:
            o, c, w = native.get("ours/" + case), native.get("opencv/" + case), win32.get(case)
            ours += [o] if o else []
            cv += [c] if c else []
            win += [w] if w else []
            cv_ratio += [c / o] if o and c else []
            win_ratio += [w / o] if o and w else []
        print("%-36s %8s %8s %-20s %8s %-20s" % (case, time_cell(ours), time_cell(cv), ratio_cell(cv_ratio),
                                                time_cell(win), ratio_cell(win_ratio)))


if __name__ == "__main__":
    main(sys.argv)
