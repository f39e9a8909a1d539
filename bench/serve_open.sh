#!/bin/sh
# Times what an author waits for when the served interface opens: the page and every file it
# loads, fetched as a browser asks for them (compressed encodings accepted), then load_project of the
# novel saved as a project. Whole requests against `folivra --serve`, with curl.
#   bench/serve_open.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-9}
. "$(dirname "$0")/serve_common.sh"
"$build/bench/print_export_bench" --write-request "$work/book.json" "$work/out/book.pdf"
# The project document: the novel's chapters as the interface saves them.
python3 - "$work/book.json" "$work/book.bookproject" "$work/save.json" "$work/load.json" <<'PY'
import json, sys
request = json.load(open(sys.argv[1]))
chapters = json.loads(request["chapters"])
document = {"metadata": json.loads(request["metadata"]), "chapters": chapters,
            "chapterOrder": [c["id"] for c in chapters]}
json.dump({"path": sys.argv[2], "data": json.dumps(document), "force": True}, open(sys.argv[3], "w"))
json.dump({"path": sys.argv[2]}, open(sys.argv[4], "w"))
PY
start_server
choose_file "$work/book.bookproject"
summary() { sort -n | awk -v what="$1" '{t[NR] = $1} END {printf "%s: median %.4f s, min %.4f s, max %.4f s (%d)\n", what, t[int((NR + 1) / 2)], t[1], t[NR], NR}'; }
# The page, then the files it names, one after another over one connection per file as curl
# makes them (a browser fetches them side by side: this is the slower bound).
open_page() {
  start=$(date +%s.%N)
  curl -s --compressed -o "$work/index.html" "${url}?token=$token"
  for f in $(grep -o '\(src\|href\)="/[^"]*"' "$work/index.html" | sed 's/^[a-z]*="\(.*\)"$/\1/' | grep -v '^/__folivra/'); do
    curl -s --compressed -H "X-Folivra-Token: $token" -o /dev/null "${url%/}$f"
  done
  echo "$(date +%s.%N) - $start" | bc -l
}
for _ in $(seq "$runs"); do open_page; done | summary "page and its files"
post_request "$work/save.json" save_project > /dev/null
load() {
  curl -s --compressed -o "$work/reply.json" -w '%{time_total}\n' -X POST -H "X-Folivra-Token: $token" \
    -H "Content-Type: application/json" --data-binary "@$work/load.json" "${url}ipc/load_project"
}
for _ in $(seq "$runs"); do load; done | summary "load_project of the novel"
echo "reply: $(head -c 120 "$work/reply.json") … ($(wc -c < "$work/reply.json") bytes)"
