#!/usr/bin/env python3
"""Times the hostile SVG pictures of tests/e2e/svg_pictures (and the chart) on one core: for
each case, RUNS compiles under the case's limits, the slowest wall time, the largest peak RSS of
the whole process tree (the engine, its SVG worker and the worker's processes, summed; sampled
every 5 ms, shared pages counted in each process), and whether the document was written.

    bench/svg_pictures.py ZARVO [RUNS] [CPU]"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def children(pid):
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out.extend(int(c) for c in f.read().split())
    except OSError:
        pass
    return out


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/statm") as f:
            return int(f.read().split()[1]) * (os.sysconf("SC_PAGE_SIZE") // 1024)
    except (OSError, IndexError, ValueError):
        return 0


def tree_rss_kib(root):
    """The summed RSS of `root` and every process below it."""
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += rss_kib(pid)
        todo.extend(children(pid))
    return total


def main():
    zarvo = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cpu = sys.argv[3] if len(sys.argv) > 3 else "0"
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "e2e", "svg_pictures", "hostile_svgs.py"), out], check=True)
        print(f"{'case':22} {'options':14} {'max s':>6} {'max MiB':>8} written")
        with open(os.path.join(out, "cases.txt")) as listing:
            for line in listing:
                name, options, expected = line.rstrip("\n").split("\t")
                words = [] if options == "-" else options.split()
                worst, peak, written = 0.0, 0, True
                for _ in range(runs):
                    pdf = os.path.join(out, name + ".pdf")
                    if os.path.exists(pdf):
                        os.remove(pdf)
                    start = time.monotonic()
                    proc = subprocess.Popen(["taskset", "-c", cpu, zarvo, "compile", *words, "--root", out,
                                             os.path.join(out, name + ".zvo"), "-o", pdf],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    while proc.poll() is None:
                        peak = max(peak, tree_rss_kib(proc.pid))
                        time.sleep(0.005)
                    worst = max(worst, time.monotonic() - start)
                    written = written and os.path.exists(pdf) and os.path.getsize(pdf) > 0
                print(f"{name:22} {options:14} {worst:6.2f} {peak // 1024:8d} {'yes' if written else 'no'} ({expected})")


if __name__ == "__main__":
    main()
