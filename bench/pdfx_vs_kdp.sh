#!/bin/sh
# The IngramSpark export of the benchmark novel (the PDF/X-1a conversion through Ghostscript)
# beside the KDP paperback export of the same book, as whole processes run in turn: RUNS pairs
# after one warm-up of each, with the median, least and most wall time of each, the median of
# the pairs' ratios, and the sizes of the press file as the runs beside each other make it and
# as one run makes it (what the joined ranges' fonts add).
#   bench/pdfx_vs_kdp.sh [BUILD_DIR] [CHAPTERS] [RUNS]
# CHAPTERS scales the book (43 body chapters are the 100,000 words, 86 the 200,000). Set PIN to
# a processor list for taskset (PIN=0 one core, PIN=0,1 two) to run both exports on those alone.
set -eu
build=${1:-build}
chapters=${2:-43}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
for target in ingramspark kdp-paperback; do
  "$build/bench/print_export_bench" --chapters "$chapters" --write-request "$work/$target.json" "$work/$target.pdf" "$target"
done
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

# One export as a whole process; prints its wall time in seconds.
once() {
  start=$(date +%s.%N)
  $pin "$build/bin/folivra" invoke export_pdf - <"$work/$1.json" >"$work/reply" 2>&1 || { cat "$work/reply" >&2; exit 1; }
  echo "$(date +%s.%N) $start" | awk '{printf "%.3f\n", $1 - $2}'
}
stats() { sort -n "$1" | awk '{t[NR] = $1} END {printf "median %.3f s, min %.3f s, max %.3f s (%d)", t[int((NR + 1) / 2)], t[1], t[NR], NR}'; }

once ingramspark >/dev/null
once kdp-paperback >/dev/null
: >"$work/is"
: >"$work/kdp"
i=0
while [ "$i" -lt "$runs" ]; do
  once ingramspark >>"$work/is"
  once kdp-paperback >>"$work/kdp"
  i=$((i + 1))
done
echo "novel: $chapters body chapters, $runs pairs, processors: ${PIN:-all} ($($pin nproc) usable), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ingramspark:   $(stats "$work/is")"
echo "kdp-paperback: $(stats "$work/kdp")"
paste -d' ' "$work/is" "$work/kdp" | awk '{print $1 / $2}' | sort -n |
  awk '{r[NR] = $1} END {printf "ingramspark/kdp (the pairs): median %.2f, min %.2f, max %.2f\n", r[int((NR + 1) / 2)], r[1], r[NR]}'
pages=$(qpdf --show-npages "$work/ingramspark.pdf")
joined=$(wc -c <"$work/ingramspark.pdf")
cp "$work/ingramspark.pdf" "$work/joined.pdf"
# One run: the same export on one processor converts the book in one piece.
taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')" "$build/bin/folivra" invoke export_pdf - <"$work/ingramspark.json" >/dev/null
single=$(wc -c <"$work/ingramspark.pdf")
echo "press file: $pages pages, $joined bytes as converted here, $single bytes in one run ($(echo "$joined $single" | awk '{printf "%+.1f %%", 100 * ($1 - $2) / $2}'))"
cmp -s "$work/joined.pdf" "$work/ingramspark.pdf" && echo "(the same bytes: converted in one run here too)"
