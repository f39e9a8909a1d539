#!/bin/sh
# When documents stopped by their time limit end: the documents that grow without end as they
# are laid out (tools/tests), each compiled with a limit of 2 s, and the cases of the SVG
# pictures' limits (tests/e2e/svg_pictures/deadlines.sh). Prints one line per case: the wall
# time it took and the limit it had. A case far past its limit plus a few seconds means the
# limit is not kept.
#   bench/deadlines.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
zarvo=$build/bin/zarvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM PIPE
for doc in counter_loop show20; do
  start=$(date +%s%N)
  status=0
  "$zarvo" compile --timeout 2 "$here/tools/tests/$doc.zvo" -o "$work/$doc.pdf" > /dev/null 2>&1 || status=$?
  echo "$doc: $(( ($(date +%s%N) - start) / 1000000 )) ms under a limit of 2 s (exit $status)"
done
sh "$here/tests/e2e/svg_pictures/deadlines.sh" "$zarvo" "$work/svg" > "$work/svg.log" 2>&1 ||
  { cat "$work/svg.log"; exit 1; }
cat "$work/svg/ends.txt"
