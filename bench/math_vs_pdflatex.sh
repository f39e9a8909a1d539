#!/bin/sh
# The math document of bench/math_document_bench (about 270 pages, 1,000 inline and 1,000
# numbered block equations, every formula distinct) as whole processes, run in turn with its
# peer: `zarvo compile` of the markup against one pdflatex pass of the same document in LaTeX
# (amsmath). Each command runs RUNS times after one warm-up; the medians of wall time, CPU
# time, peak memory and minor page faults are printed, with the ratio compile/peer.
#   bench/math_vs_pdflatex.sh [BUILD_DIR] [RUNS]
# Set PIN=0 to run both on processor 0 alone (taskset).
set -eu
build=${1:-build}
runs=${2:-5}
command -v pdflatex >/dev/null || { echo "pdflatex is not installed (texlive-latex-base)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
MATH_BENCH_DISTINCT=1 "$build/bench/math_document_bench" --write-markup "$work/math.zvo"
MATH_BENCH_DISTINCT=1 "$build/bench/math_document_bench" --write-tex "$work/math.tex"
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

# One run of "$@" under /usr/bin/time: wall, user+sys, peak KiB, minor faults.
measure() {
  /usr/bin/time -f '%e %U %S %M %R' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{printf "%s %.3f %s %s\n", $1, $2 + $3, $4, $5}' "$work/time"
}
compile_once() { (cd "$work" && measure $pin "$build/bin/zarvo" compile math.zvo -o math.pdf); }
peer_once() { (cd "$work" && measure $pin pdflatex -interaction=batchmode -jobname=math-tex math.tex); }
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
compile_once >/dev/null
peer_once >/dev/null
: >"$work/a"
: >"$work/b"
i=0
while [ "$i" -lt "$runs" ]; do
  compile_once >>"$work/a"
  peer_once >>"$work/b"
  i=$((i + 1))
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
col() { awk -v c="$2" '{print $c}' "$1" | median; }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
echo "math document: $(pages "$work/math.pdf") pages from markup, $(pages "$work/math-tex.pdf") from LaTeX; $runs runs${pin:+, $pin}"
printf '%-28s %10s %10s %12s %12s\n' "" "wall s" "cpu s" "peak MiB" "minor faults"
for who in a b; do
  name="zarvo compile"; [ "$who" = b ] && name="one pdflatex pass"
  printf '%-28s %10s %10s %12.1f %12s\n' "$name" "$(col "$work/$who" 1)" "$(col "$work/$who" 2)" \
    "$(echo "$(col "$work/$who" 3)" | awk '{print $1 / 1024}')" "$(col "$work/$who" 4)"
done
paste -d' ' "$work/a" "$work/b" | awk '{print $1 / $5}' | median | xargs printf 'compile/peer wall (median of the pairs): %.3f\n'
paste -d' ' "$work/a" "$work/b" | awk '{print $2 / $6}' | median | xargs printf 'compile/peer cpu  (median of the pairs): %.3f\n'
