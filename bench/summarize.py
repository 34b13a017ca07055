#!/usr/bin/env python3
"""Prints the benchmark's figures from the runs that bench/run recorded.

    summarize.py RESULTS.tsv CORES PROJECT_STEM...

RESULTS.tsv holds one line per run: kind, run number, program (korvane, floor or floor1), wall
seconds, user seconds, system seconds, peak RSS in KiB. Each PROJECT_STEM.gm6.info holds the
generator's figures for one project ("key value" lines).

Each ratio is the median over the runs of the ratio within one round: the runs of a round
follow each other, so they share the machine's load. "before" is another korvane-cli binary
measured in the same rounds when bench/run is given --before; "again" is korvane-cli writing
into a folder that holds its own output already (--again); "window" is the same run through
the window, "window-startup" the window made ready to extract and ended at once (its own
start-up memory); "png" korvane-cli --png (--png), set against the plain run ("png-before",
the earlier binary's --png against its own plain run, with --before), with the
images' sizes from PROJECT_STEM.png-sizes ("bmp_bytes", "png_bytes", "largest_image"). PROJECT_STEM.window-log holds the window's log size ("log_lines N",
"log_text_bytes N"); the folder's load.tsv the load average before and after each project."""
import os
import collections
import statistics
import sys

TARGETS = {"large": 0.45, "large-8": 0.60}  # wall time, korvane/floor
# Wall time, korvane/floor1: the floor that inflates once (the best one core does with zlib).
ONE_PASS_TARGETS = {"large": 0.80, "many-small": 1.20}
WINDOW_TARGETS = {"large": 1.10, "many-small": 1.5}  # wall time, window/korvane
LOG_LINE_ALLOWANCE = 64  # bytes per log line beyond its text
# Bytes above twice the largest block: one being written, one read ahead (in version 8,
# a section's block inflated whole while the walk reads the one before).
RSS_ALLOWANCE = 16 * 1024 * 1024
PNG_TARGET = 1.3  # wall time, --png / plain
PNG_SIZE_TARGET = 0.7  # PNG bytes / BMP bytes


def mib(n):
    return f"{n / (1024 * 1024):.1f} MiB"


def main():
    results, cores, stems = sys.argv[1], sys.argv[2], sys.argv[3:]
    runs = collections.defaultdict(dict)  # (kind, run) -> program -> (wall, cpu, rss bytes)
    for line in open(results):
        kind, run, program, wall, user, system, rss = line.split("\t")
        runs[(kind, run)][program] = (float(wall), float(user) + float(system), int(rss) * 1024)

    print(f"\nMachine: {cores} cores (shared; figures are medians over alternating runs)")
    load_file = os.path.join(os.path.dirname(results), "load.tsv")
    if os.path.exists(load_file):
        for line in open(load_file).read().splitlines():
            kind, when, load = line.split("\t")
            print(f"  load average (1, 5, 15 min) {when} {kind}: {load}")
    for stem in stems:
        info = dict(l.split(None, 1) for l in open(stem + ".gm6.info").read().splitlines())
        kind = info["kind"].strip()
        largest = int(info["largest_block"])
        pairs = [p for (k, _), p in sorted(runs.items()) if k == kind and "korvane" in p and "floor" in p]
        if not pairs:
            continue
        before = all("before" in p for p in pairs)
        window = all("window" in p for p in pairs)
        again = all("again" in p for p in pairs)
        png = all("png" in p for p in pairs)
        png_before = png and before and all("png-before" in p for p in pairs)
        print(f"\n{kind}: {int(info['items']):,} files, {mib(int(info['inflated_bytes']))} inflated "
              f"from {mib(int(info['file_bytes']))} of project, largest block {mib(largest)}; "
              f"{len(pairs)} runs of each program")
        one_pass = all("floor1" in p for p in pairs)
        heads = ["korvane", "floor", "ratio"] + (["floor1", "korvane/floor1"] if one_pass else [])
        heads += ["before", "before/floor", "korvane/before"] if before else []
        heads += ["again", "again/floor"] if again else []
        heads += ["window", "window/korvane"] if window else []
        heads += ["png", "png/korvane"] if png else []
        heads += ["png-before", "png-b/before"] if png_before else []
        print("  " + f"{'':14}" + "".join(f"{h:>15}" for h in heads))
        for index, (label, unit) in enumerate((("wall time", "s"), ("CPU time", "s"),
                                               ("peak RSS", "MiB"))):
            def median(program):
                return statistics.median(p[program][index] for p in pairs)

            def ratio(a, b):
                return statistics.median(p[a][index] / p[b][index] for p in pairs)

            def shown(value):
                return f"{value / 2**20:>11.1f} MiB" if unit == "MiB" else f"{value:>13.2f} s"

            cells = [shown(median("korvane")), shown(median("floor")), f"{ratio('korvane', 'floor'):>15.3f}"]
            if one_pass:
                cells += [shown(median("floor1")), f"{ratio('korvane', 'floor1'):>15.3f}"]
            if before:
                cells += [shown(median("before")), f"{ratio('before', 'floor'):>15.3f}",
                          f"{ratio('korvane', 'before'):>15.3f}"]
            if again:
                cells += [shown(median("again")), f"{ratio('again', 'floor'):>15.3f}"]
            if window:
                cells += [shown(median("window")), f"{ratio('window', 'korvane'):>15.3f}"]
            if png:
                cells += [shown(median("png")), f"{ratio('png', 'korvane'):>15.3f}"]
            if png_before:
                cells += [shown(median("png-before")), f"{ratio('png-before', 'before'):>15.3f}"]
            verdict = ""
            target = TARGETS.get(kind)
            if index == 0 and target:
                met = ratio("korvane", "floor") <= target
                verdict = f"   target <= {target:.2f}: {'met' if met else 'NOT met'}"
            one_pass_target = ONE_PASS_TARGETS.get(kind)
            if index == 0 and one_pass and one_pass_target:
                met = ratio("korvane", "floor1") <= one_pass_target
                verdict += f"   korvane/floor1 <= {one_pass_target:.2f}: {'met' if met else 'NOT met'}"
            if index == 0 and target:
                if again:
                    met = ratio("again", "floor") <= target
                    verdict += f"; again: {'met' if met else 'NOT met'}"
                window_target = WINDOW_TARGETS.get(kind)
                if window and window_target:
                    met = ratio("window", "korvane") <= window_target
                    verdict += f"; window/korvane <= {window_target:.2f}: {'met' if met else 'NOT met'}"
            if index == 0 and png:
                met = ratio("png", "korvane") <= PNG_TARGET
                verdict += f"   png/korvane <= {PNG_TARGET:.2f}: {'met' if met else 'NOT met'}"
            print(f"  {label:14}" + "".join(cells) + verdict)
        rss = statistics.median(p["korvane"][2] for p in pairs)
        worst = max(p["korvane"][2] for p in pairs)
        allowance = RSS_ALLOWANCE
        blocks = 2
        limit = blocks * largest + allowance
        print(f"  korvane peak RSS {mib(rss)} (highest {mib(worst)}) against {blocks} x largest block + {mib(allowance)} "
              f"= {mib(limit)}: {worst / limit:.2f} of it, {'met' if worst <= limit else 'NOT met'}")
        sizes_file = stem + ".png-sizes"
        if png and os.path.exists(sizes_file):
            sizes = dict((k, int(v)) for k, v in (l.split() for l in open(sizes_file).read().splitlines()))
            size_ratio = sizes["png_bytes"] / sizes["bmp_bytes"]
            print(f"  --png images {mib(sizes['png_bytes'])} against the BMPs' {mib(sizes['bmp_bytes'])}: "
                  f"{size_ratio:.3f}, target <= {PNG_SIZE_TARGET}: {'met' if size_ratio <= PNG_SIZE_TARGET else 'NOT met'}")
            png_rss = statistics.median(p["png"][2] for p in pairs)
            png_worst = max(p["png"][2] for p in pairs)
            bound = 4 * sizes["largest_image"] + 16 * 1024 * 1024
            print(f"  --png peak RSS {mib(png_rss)} (highest {mib(png_worst)}) against 4 x the largest image "
                  f"({mib(sizes['largest_image'])}) + 16 MiB = {mib(bound)}: {png_worst / bound:.2f} of it, "
                  f"{'met' if png_worst <= bound else 'NOT met'}")
        log_file = stem + ".window-log"
        if window and all("window-startup" in p for p in pairs) and os.path.exists(log_file):
            log = dict(l.split(None, 1) for l in open(log_file).read().splitlines())
            lines, text = int(log["log_lines"]), int(log["log_text_bytes"])
            startup = statistics.median(p["window-startup"][2] for p in pairs)
            window_rss = statistics.median(p["window"][2] for p in pairs)
            window_worst = max(p["window"][2] for p in pairs)
            bound = rss + startup + LOG_LINE_ALLOWANCE * lines + text
            print(f"  window peak RSS {mib(window_rss)} (highest {mib(window_worst)}) against korvane's "
                  f"{mib(rss)} + window start-up {mib(startup)} + {LOG_LINE_ALLOWANCE} B x {lines:,} "
                  f"log lines + {mib(text)} of log text = {mib(bound)}: {window_worst / bound:.2f} of it, "
                  f"{'met' if window_worst <= bound else 'NOT met'}; beyond korvane's and the start-up: "
                  f"{(window_rss - rss - startup) / max(lines, 1):.0f} B per log line "
                  f"(text {text / max(lines, 1):.0f} B per line)")


if __name__ == "__main__":
    main()
