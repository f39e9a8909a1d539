#!/bin/sh
# The cold print export of the benchmark novel as whole processes, run in turn with its peer:
# the same book as a LaTeX document, typeset by two pdflatex passes (the second one reads the
# contents the first wrote). Each command runs RUNS times after one warm-up; the medians of wall
# time, CPU time, peak memory and minor page faults are printed, with the ratio export/peer.
#   bench/print_vs_pdflatex.sh [BUILD_DIR] [CHAPTERS] [RUNS] [EXPORT_TARGET]
# CHAPTERS scales the book (43 body chapters are the 100,000 words; 86 twice as many, 172 the
# 400,000 words). EXPORT_TARGET is kdp-paperback by default; a book past the paperback's page
# cap (the 400,000 words) is exported as digital-pdf, which has none: compare sizes of the book
# on one target. Set PIN=0 to run both on processor 0 alone (taskset), for the one-core figures.
set -eu
build=${1:-build}
chapters=${2:-43}
runs=${3:-5}
target=${4:-kdp-paperback}
command -v pdflatex >/dev/null || { echo "pdflatex is not installed (texlive-latex-base)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bench/print_export_bench" --chapters "$chapters" --write-request "$work/request.json" "$work/novel.pdf" "$target"
"$build/bench/print_export_bench" --chapters "$chapters" --write-tex "$work/novel.tex"
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

. "$(dirname "$0")/peer_pairs.sh"
export_once() { measure $pin "$build/bin/folivra" invoke export_pdf - <"$work/request.json"; }
peer_once() {
  (cd "$work" && rm -f novel.aux novel.toc &&
    measure $pin sh -c 'pdflatex -interaction=batchmode novel.tex && pdflatex -interaction=batchmode novel.tex')
}
words=$(tr -cs 'A-Za-z' '\n' <"$work/novel.tex" | grep -c .)
echo "novel: $chapters body chapters (about $words words in the LaTeX file), $target, $runs runs${pin:+, $pin}"
run_pairs export_once peer_once "$runs" export "two pdflatex passes" export
