#!/usr/bin/env python3
"""Where the threads of one export spend their time, from `perf script -F tid,time,ip,sym`
(samples with DWARF call stacks): the CPU time of each phase over all threads, and one row per
thread with the phase it was in, one character per STEP milliseconds (blank: not running).

    thread_phases.py SCRIPT HZ [STEP_MS]

A sample belongs to the phase of its innermost frame that names one (the table below); a
sample inside a lock, a futex or the scheduler counts as waiting. Times are under perf, which
slows the process down by a quarter or so: compare the rows with each other, not with the
timings of the whole-process benchmarks."""
import collections
import signal
import sys

# (frame text, phase, letter), outermost phases first: a deeper frame's phase wins.
PHASES = [
    ("folivra::", "app", "a"),
    ("WorkerPool", "app pool", "k"),
    ("book_markup", "book markup", "m"),
    ("evaluate_ahead", "evaluation ahead", "e"),
    ("eval_source", "evaluation", "E"),
    ("parse_markup", "parsing", "p"),
    ("foreseen_index", "realization", "R"),
    ("realize_document", "realization", "R"),
    ("hash_ahead", "digests", "h"),
    ("layout_document", "layout (in order)", "L"),
    ("page_body", "bodies ahead", "B"),
    ("SideBySide", "runs ahead", "r"),
    ("Introspector::rebuild", "introspection", "i"),
    ("Constraint", "memo checks", "c"),
    ("pdf_export", "PDF", "W"),
    ("deflate", "PDF deflate", "Z"),
    ("memo_evict", "cache eviction", "V"),
    ("drain", "taking apart", "D"),
    ("inspect_compiled_pdf", "PDF inspection", "I"),
    ("replace_file", "writing the file", "F"),
]
# A stack too deep for perf's copy of it loses its outer frames: such a sample is placed by
# the first of these that its frames name (inner frames first).
DEEP = [
    ("zarvo::pdf::", "PDF", "W"),
    ("realize", "realization (deep)", "R"),
    ("eval_detail", "evaluation (deep)", "E"),
    ("layout", "layout (deep)", "l"),
    ("shap", "layout (deep)", "l"),
    ("zarvo::", "engine (deep)", "z"),
]
WAITS = ("futex_wait", "schedule", "__futex_abstimed_wait", "__atomic_wait", "pthread_cond_wait",
         "rwlock_rdlock_full", "rwlock_wrlock_full", "lll_lock_wait")


def read_samples(path):
    samples, cur = [], None
    with open(path, errors="replace") as f:
        for line in f:
            if line.strip() and not line.startswith("\t") and ":" in line:
                fields = line.split()
                cur = {"tid": int(fields[0]), "t": float(fields[1].rstrip(":")), "frames": []}
                samples.append(cur)
            elif line.strip() and cur is not None:
                parts = line.strip().split(None, 1)
                cur["frames"].append(parts[1] if len(parts) > 1 else parts[0])
    return samples


def phase_of(frames):
    if any(w in f for f in frames[:16] for w in WAITS):
        return ("waiting", ".")
    found = None
    for frame in reversed(frames):  # outermost first
        for text, name, letter in PHASES:
            if text in frame:
                found = (name, letter)
    if found is None:
        for frame in frames:
            for text, name, letter in DEEP:
                if text in frame:
                    return (name, letter)
        return ("other", "?")
    return found


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quietly, into `head`
    path, hz = sys.argv[1], float(sys.argv[2])
    step = float(sys.argv[3]) / 1000 if len(sys.argv) > 3 else 0.002
    samples = read_samples(path)
    if not samples:
        sys.exit("no samples in " + path)
    t0 = min(s["t"] for s in samples)
    span = max(s["t"] for s in samples) - t0
    cpu = collections.Counter()
    rows = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    for s in samples:
        name, letter = phase_of(s["frames"])
        cpu[name] += 1
        rows[s["tid"]][int((s["t"] - t0) / step)][letter] += 1
    print("wall under perf %.0f ms, CPU %.0f ms in %d samples" % (span * 1000, len(samples) * 1000 / hz, len(samples)))
    print("CPU by phase (ms): " + ", ".join("%s %.1f" % (n, c * 1000 / hz) for n, c in cpu.most_common()))
    columns = int(span / step) + 1
    print("threads (one column per %.0f ms):" % (step * 1000))
    for tid in sorted(rows, key=lambda t: min(rows[t])):
        cells = rows[tid]
        line = "".join(cells[b].most_common(1)[0][0] if b in cells else " " for b in range(columns))
        print("%8d %s" % (tid, line.rstrip()))
    legend = {letter: name for _, name, letter in PHASES + DEEP}
    legend.update({".": "waiting", "?": "other"})
    print("legend: " + ", ".join("%s %s" % kv for kv in legend.items()))


if __name__ == "__main__":
    main()
