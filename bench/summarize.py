#!/usr/bin/env python3
"""Prints the benchmark's figures from the runs that bench/run recorded.

    summarize.py RESULTS.tsv CORES PROJECT_STEM...

RESULTS.tsv holds one line per run: kind, run number, program (korvane or floor), wall
seconds, user seconds, system seconds, peak RSS in KiB. Each PROJECT_STEM.gm6.info holds the
generator's figures for one project ("key value" lines).

Each ratio korvane/floor is the median over the runs of the ratio within one pair of runs:
the two runs of a pair follow each other, so they share the machine's load."""
import collections
import statistics
import sys

TARGETS = {"large": 1.10, "many-small": 1.5}  # wall time, korvane/floor
RSS_ALLOWANCE = 8 * 1024 * 1024  # bytes above the largest block


def mib(n):
    return f"{n / (1024 * 1024):.1f} MiB"


def main():
    results, cores, stems = sys.argv[1], sys.argv[2], sys.argv[3:]
    runs = collections.defaultdict(dict)  # (kind, run) -> program -> (wall, cpu, rss bytes)
    for line in open(results):
        kind, run, program, wall, user, system, rss = line.split("\t")
        runs[(kind, run)][program] = (float(wall), float(user) + float(system), int(rss) * 1024)

    print(f"\nMachine: {cores} cores (shared; figures are medians over alternating runs)")
    for stem in stems:
        info = dict(l.split(None, 1) for l in open(stem + ".gm6.info").read().splitlines())
        kind = info["kind"].strip()
        largest = int(info["largest_block"])
        pairs = [p for (k, _), p in sorted(runs.items()) if k == kind and len(p) == 2]
        if not pairs:
            continue
        print(f"\n{kind}: {int(info['items']):,} files, {mib(int(info['inflated_bytes']))} inflated "
              f"from {mib(int(info['file_bytes']))} of project, largest block {mib(largest)}; "
              f"{len(pairs)} runs of each program")
        print(f"  {'':14}{'korvane':>12}{'floor':>12}{'ratio':>8}")
        for index, (label, unit) in enumerate((("wall time", "s"), ("CPU time", "s"),
                                               ("peak RSS", "MiB"))):
            korvane = statistics.median(p["korvane"][index] for p in pairs)
            floor = statistics.median(p["floor"][index] for p in pairs)
            ratio = statistics.median(p["korvane"][index] / p["floor"][index] for p in pairs)
            if unit == "MiB":
                shown = f"{korvane / 2**20:>8.1f} MiB{floor / 2**20:>8.1f} MiB"
            else:
                shown = f"{korvane:>10.2f} s{floor:>10.2f} s"
            verdict = ""
            if index == 0:
                target = TARGETS.get(kind)
                if target:
                    verdict = f"   target <= {target:.2f}: {'met' if ratio <= target else 'NOT met'}"
            print(f"  {label:14}{shown}{ratio:>8.3f}{verdict}")
        rss = statistics.median(p["korvane"][2] for p in pairs)
        worst = max(p["korvane"][2] for p in pairs)
        limit = largest + RSS_ALLOWANCE
        print(f"  korvane peak RSS {mib(rss)} (highest {mib(worst)}) against largest block + 8 MiB "
              f"= {mib(limit)}: {worst / limit:.2f} of it, {'met' if worst <= limit else 'NOT met'}")


if __name__ == "__main__":
    main()
