#!/bin/sh
# Times whole export_epub requests of the novel against `folivra --serve`, as the user
# interface sends them, and the server's CPU time per request.
#   bench/epub_request.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-10}
. "$(dirname "$0")/serve_common.sh"
"$build/bench/epub_export_bench" --write-request "$work/request.json" "$work/out/novel.epub"
start_server
choose_file "$work/out/novel.epub"
post() { post_request "$work/request.json" export_epub; }
post > /dev/null
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }
before=$(cpu)
for _ in $(seq "$runs"); do post; done | sort -n | awk '{t[NR] = $1} END {printf "request: median %.4f s, min %.4f s, max %.4f s\n", t[int((NR + 1) / 2)], t[1], t[NR]}'
after=$(cpu)
ticks=$(getconf CLK_TCK)
echo "server CPU: $(echo "($after - $before) * 1000 / $ticks / $runs" | bc -l | cut -c1-5) ms per request"
echo "reply: $(cat "$work/reply.json")"
echo "url: $url token: $token request: $work/request.json"
