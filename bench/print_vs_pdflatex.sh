#!/bin/sh
# The cold print export of the benchmark novel as whole processes, run in turn with its peer:
# the same book as a LaTeX document, typeset by two pdflatex passes (the second one reads the
# contents the first wrote). Each command runs RUNS times after one warm-up; the medians of wall
# time, CPU time, peak memory and minor page faults are printed, with the ratio export/peer.
#   bench/print_vs_pdflatex.sh [BUILD_DIR] [CHAPTERS] [RUNS]
# CHAPTERS scales the book (43 body chapters are the 100,000 words; 86 twice as many). Set
# PIN=0 to run both on processor 0 alone (taskset), for the one-core figures.
set -eu
build=${1:-build}
chapters=${2:-43}
runs=${3:-5}
command -v pdflatex >/dev/null || { echo "pdflatex is not installed (texlive-latex-base)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bench/print_export_bench" --chapters "$chapters" --write-request "$work/request.json" "$work/novel.pdf"
"$build/bench/print_export_bench" --chapters "$chapters" --write-tex "$work/novel.tex"
pin=""
[ -n "${PIN:-}" ] && pin="taskset -c $PIN"

# One run of "$@" under /usr/bin/time: wall, user+sys, peak KiB, minor faults.
measure() {
  /usr/bin/time -f '%e %U %S %M %R' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{printf "%s %.3f %s %s\n", $1, $2 + $3, $4, $5}' "$work/time"
}
export_once() { measure $pin "$build/bin/folivra" invoke export_pdf - <"$work/request.json"; }
peer_once() {
  (cd "$work" && rm -f novel.aux novel.toc &&
    measure $pin sh -c 'pdflatex -interaction=batchmode novel.tex && pdflatex -interaction=batchmode novel.tex')
}
export_once >/dev/null
peer_once >/dev/null
: >"$work/a"
: >"$work/b"
i=0
while [ "$i" -lt "$runs" ]; do
  export_once >>"$work/a"
  peer_once >>"$work/b"
  i=$((i + 1))
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
col() { awk -v c="$2" '{print $c}' "$1" | median; }
words=$(tr -cs 'A-Za-z' '\n' <"$work/novel.tex" | grep -c .)
echo "novel: $chapters body chapters (about $words words in the LaTeX file), $runs runs${pin:+, $pin}"
printf '%-28s %10s %10s %12s %12s\n' "" "wall s" "cpu s" "peak MiB" "minor faults"
for who in a b; do
  name=export; [ "$who" = b ] && name="two pdflatex passes"
  printf '%-28s %10s %10s %12.1f %12s\n' "$name" "$(col "$work/$who" 1)" "$(col "$work/$who" 2)" \
    "$(echo "$(col "$work/$who" 3)" | awk '{print $1 / 1024}')" "$(col "$work/$who" 4)"
done
paste -d' ' "$work/a" "$work/b" | awk '{print $1 / $5}' | median | xargs printf 'export/peer wall (median of the pairs): %.3f\n'
paste -d' ' "$work/a" "$work/b" | awk '{print $2 / $6}' | median | xargs printf 'export/peer cpu  (median of the pairs): %.3f\n'
