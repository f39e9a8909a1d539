#!/bin/sh
# Times whole export_pdf requests of the novel against `folivra --serve`, as the user interface
# sends them: the first (cold) export, unchanged re-exports, and re-exports after an edit of one
# word of one chapter (a word not typed before at each export, as when the author goes on writing).
#   bench/pdf_request.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-9}
. "$(dirname "$0")/serve_common.sh"
"$build/bench/print_export_bench" --write-request "$work/book.json" "$work/out/book.pdf"
for i in $(seq "$runs"); do
  "$build/bench/print_export_bench" --write-request "$work/edit$i.json" "$work/out/book.pdf" kdp-paperback "hx$((10000 + i))"
done
start_server
choose_file "$work/out/book.pdf"
post() { post_request "$work/$1.json" export_pdf; }
summary() { sort -n | awk -v what="$1" '{t[NR] = $1} END {printf "%s: median %.4f s, min %.4f s, max %.4f s (%d)\n", what, t[int((NR + 1) / 2)], t[1], t[NR], NR}'; }
echo "cold: $(post book) s"
for _ in $(seq "$runs"); do post book; done | summary unchanged
for i in $(seq "$runs"); do post "edit$i"; done | summary edited
echo "reply: $(cat "$work/reply.json")"
