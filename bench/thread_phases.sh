#!/bin/sh
# Where the threads of one whole-process export spend their time, on one, two, four and all
# cores: each run is sampled by perf with call stacks, and bench/thread_phases.py prints the CPU
# time of each phase (evaluation, realization, the layout in order and what is laid out ahead,
# the PDF writer, the inspection of the written file, waiting) and a row per thread showing the
# phase it was in over time. The serial stretches and the waits of the all-cores export show up
# as stretches where one row alone is busy.
#   bench/thread_phases.sh [BUILD_DIR] [novel|math] [CORE_SETS...]
# CORE_SETS are taskset lists (default: 0, 0-1, 0-3 and every core).
set -eu
build=${1:-build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
doc=${2:-novel}
if [ $# -gt 2 ]; then shift 2; else set --; fi
command -v perf >/dev/null || { echo "perf is not installed (linux-perf)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
here=$(cd "$(dirname "$0")" && pwd)
case "$doc" in
  novel)
    "$build/bench/print_export_bench" --write-request "$work/request.json" "$work/novel.pdf" kdp-paperback
    input="$work/request.json"
    set_command() { command="$build/bin/folivra invoke export_pdf -"; } ;;
  math)
    MATH_BENCH_DISTINCT=1 "$build/bench/math_document_bench" --write-markup "$work/math.zvo"
    input=/dev/null
    set_command() { command="$build/bin/zarvo compile $work/math.zvo -o $work/math.pdf"; } ;;
  *) echo "unknown document: $doc (novel or math)" >&2; exit 2 ;;
esac
set_command
[ $# -gt 0 ] || set -- 0 0-1 0-3 "0-$(($(nproc) - 1))"
hz=2000
for cores in "$@"; do
  # shellcheck disable=SC2086 # the command's words
  taskset -c "$cores" $command <"$input" >/dev/null  # a warm-up: the files in the page cache
  # shellcheck disable=SC2086
  perf record -q -F "$hz" --call-graph dwarf,12288 -o "$work/perf.data" taskset -c "$cores" $command \
    <"$input" >/dev/null 2>"$work/perf.log" || { cat "$work/perf.log" >&2; exit 1; }
  perf script -i "$work/perf.data" -F tid,time,ip,sym 2>/dev/null >"$work/perf.txt"
  echo "== $doc, cores $cores"
  python3 "$here/thread_phases.py" "$work/perf.txt" "$hz"
done
