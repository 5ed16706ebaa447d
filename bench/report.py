#!/usr/bin/env python3
"""Merges the JSON files of several benchmark programs into one and prints the table.

Each benchmark may name its reference in its label ("vs BM_Sha256Floor, target <= 1.25"); the
ratio printed is its CPU time divided by the reference's, both taken from the least disturbed
repetition ("min"), or the median when no minimum was recorded. Wall time is shown beside it for
the benchmarks that wait on the disk. A figure may carry a unit other than time ("MB"): it is
compared with a reference in the same unit.
usage: report.py RESULTS_JSON PART_JSON...
"""
import json
import re
import sys

LABEL = re.compile(r"^vs (\S+)( by wall time)?(?:, target (<=|>=) ([0-9.]+))?$")


def merge(parts):
    merged = None
    for program, path in enumerate(parts):
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue  # a program whose benchmarks were all filtered out writes nothing
        for b in data.get("benchmarks", []):
            b["program_index"] = program
        if merged is None:
            merged = data
        else:
            merged["benchmarks"].extend(data.get("benchmarks", []))
    return merged or {"context": {}, "benchmarks": []}


def figures(benchmarks):
    """name -> (cpu time, unit, label, kind, real time), preferring the min aggregate over the
    median, in the order the benchmarks were registered."""
    chosen = {}
    order = {}
    for b in benchmarks:
        name = b.get("run_name", b["name"])
        order.setdefault(name, (b.get("program_index", 0), b.get("family_index", 0),
                                b.get("per_family_instance_index", 0)))
        if b.get("run_type") != "aggregate":
            if b.get("repetitions", 1) <= 1 and name not in chosen:
                chosen[name] = (b["cpu_time"], b["time_unit"], b.get("label", ""), "single", b["real_time"])
            continue
        kind = b.get("aggregate_name")
        if kind not in ("min", "median"):
            continue
        if kind == "min" or name not in chosen or chosen[name][3] != "min":
            chosen[name] = (b["cpu_time"], b["time_unit"], b.get("label", ""), kind, b["real_time"])
    return dict(sorted(chosen.items(), key=lambda item: order[item[0]]))


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def main():
    results, parts = sys.argv[1], sys.argv[2:]
    merged = merge(parts)
    chosen = figures(merged["benchmarks"])
    ratios = {}
    rows = []
    failed = 0
    for name, (time, unit, label, _, real) in chosen.items():
        ratio_text, target_text, verdict = "", "", ""
        m = LABEL.match(label)
        if m and m.group(1) in chosen:
            ref = chosen[m.group(1)]
            wall = m.group(2) is not None
            ours, theirs = (real, ref[4]) if wall else (time, ref[0])
            if theirs == 0:
                # A reference too small to measure (an idle stretch shorter than one clock tick)
                # judges nothing.
                rows.append((name, f"{time:.3f} {unit}", f"{real:.3f} {unit}", f"({m.group(1)} measured 0)", "", ""))
                continue
            ratio = (ours * SCALE.get(unit, 1.0)) / (theirs * SCALE.get(ref[1], 1.0))
            ratios[name] = (ratio, m.group(1))
            ratio_text = f"{ratio:.2f}x {m.group(1)}" + (" (wall)" if wall else "")
            if m.group(3):
                bound = float(m.group(4))
                target_text = f"{m.group(3)} {bound:g}"
                ok = ratio <= bound if m.group(3) == "<=" else ratio >= bound
                verdict = "ok" if ok else "MISSED"
                failed += 0 if ok else 1
        elif m:
            ratio_text = f"({m.group(1)} not run)"
        rows.append((name, f"{time:.3f} {unit}", f"{real:.3f} {unit}", ratio_text, target_text, verdict))
    # Every record of a judged benchmark carries its ratio and the reference's name, so that a
    # reader of the JSON needs neither the label's grammar nor the choice of repetition.
    for b in merged["benchmarks"]:
        judged = ratios.get(b.get("run_name", b["name"]))
        if judged:
            b["ratio"], b["reference"] = round(judged[0], 4), judged[1]
    with open(results, "w", encoding="utf-8") as f:
        json.dump(merged, f, indent=2)
    header = ("benchmark", "cpu time", "wall time", "ratio", "target", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    # Counters a benchmark reports beside its time (requests and bytes of an idle pass), as measured.
    counted = {}
    for b in merged["benchmarks"]:
        extra = {k: v for k, v in b.items() if k.endswith("_per_minute") and isinstance(v, (int, float))}
        if extra:
            counted[b.get("run_name", b["name"])] = extra
    for name, extra in counted.items():
        print(f"{name}: " + ", ".join(f"{k} {v:g}" for k, v in sorted(extra.items())))
    print(f"\nJSON: {results}")
    if failed:
        print(f"{failed} target(s) missed")


if __name__ == "__main__":
    main()
