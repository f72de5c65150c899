#!/usr/bin/env python3
"""Prints each store operation's time beside its raw SQLite floor, from the
JSON output of store_bench:

    store_bench --benchmark_format=json > out.json && bench/store/ratios.py out.json
"""
import json
import re
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for r in runs:
        name = r.get("run_name", r["name"])
        if r.get("aggregate_name", "median") != "median":
            continue
        m = re.match(r"BM_(Raw_)?(\w+)/(indexes:\d)", name)
        if m:
            times[(m.group(2), m.group(3), bool(m.group(1)))] = (r["real_time"], r["cpu_time"])
    print(f"{'operation (median)':<24}{'args':<12}{'store us':>10}{'raw us':>10}{'ratio':>8}"
          f"{'store cpu':>11}{'raw cpu':>10}{'ratio':>8}")
    for (op, args, raw), (t, c) in sorted(times.items()):
        if raw or (op, args, True) not in times:
            continue
        ft, fc = times[(op, args, True)]
        print(f"{op:<24}{args:<12}{t:>10.1f}{ft:>10.1f}{t / ft:>8.2f}{c:>11.1f}{fc:>10.1f}{c / fc:>8.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
