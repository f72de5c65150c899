#!/usr/bin/env python3
"""Prints the instructions per call of each store read beside its floor's
(the bench's RawGet... function of the same name), from a callgrind profile of
store_bench:

    valgrind --tool=callgrind --callgrind-out-file=cg.out \\
        build/rel/bench/store/store_bench --benchmark_filter='Get.*/indexes:1'
    bench/store/callgrind.py cg.out

The cost of a call is its inclusive cost as callgrind records it on the call
arcs, summed over every caller and divided by the number of calls.
"""
import re
import sys


def per_call(path):
    names = {}  # compressed id -> function name
    calls = {}  # function name -> [calls, inclusive instructions]

    def name_of(ref):
        m = re.match(r"\((\d+)\)(?: (.*))?", ref)
        if not m:
            return ref
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), ref)

    callee = None
    pending = None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if pending is not None:
                # The line after calls= gives the position and the inclusive cost.
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                entry = calls.setdefault(callee, [0, 0])
                entry[0] += pending
                entry[1] += cost
                pending = None
            elif line.startswith("fn="):
                name_of(line[3:])
            elif line.startswith("cfn="):
                callee = name_of(line[4:])
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
    return calls


def main(path):
    calls = per_call(path)
    store, raw = {}, {}
    for name, (n, cost) in calls.items():
        # The functions themselves, not the lambdas inside them.
        m = re.fullmatch(r"store::Sqlco::(Get\w+)\([^()]*\)(?: const)?", name)
        if m and n:
            store[m.group(1)] = (n, cost / n)
        m = re.fullmatch(r"\(anonymous namespace\)::Raw(Get\w+)\(.*\)", name)
        if m and n:
            raw[m.group(1)] = (n, cost / n)
    print(f"{'read (instructions/call)':<26}{'calls':>8}{'store':>12}{'floor':>12}{'ratio':>8}")
    for op in sorted(store):
        if op not in raw:
            continue
        n, s = store[op]
        _, r = raw[op]
        print(f"{op:<26}{n:>8}{s:>12.0f}{r:>12.0f}{s / r:>8.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
