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
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
runs=${2:-5}
command -v pdflatex >/dev/null || { echo "pdflatex is not installed (texlive-latex-base)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
MATH_BENCH_DISTINCT=1 "$build/bench/math_document_bench" --write-markup "$work/math.zvo"
MATH_BENCH_DISTINCT=1 "$build/bench/math_document_bench" --write-tex "$work/math.tex"
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

. "$(dirname "$0")/peer_pairs.sh"
compile_once() { (cd "$work" && measure $pin "$build/bin/zarvo" compile math.zvo -o math.pdf); }
peer_once() { (cd "$work" && measure $pin pdflatex -interaction=batchmode -jobname=math-tex math.tex); }
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
echo "math document: 1,000 inline and 1,000 numbered block equations, $runs runs${pin:+, $pin}"
run_pairs compile_once peer_once "$runs" "zarvo compile" "one pdflatex pass" compile
echo "pages: $(pages "$work/math.pdf") from markup, $(pages "$work/math-tex.pdf") from LaTeX"
