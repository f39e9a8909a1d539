#!/bin/sh
# Exports the benchmark novel for both print targets through the real export_pdf command and
# prints the typographic figures of each file (bench/print_typography.py), so that a change to
# line breaking or page layout can be compared with the one before.
#   bench/print_typography.sh [BUILD_DIR] [OUT_DIR]
set -eu
build=${1:-build}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
here=$(dirname "$0")
for target in kdp-paperback ingramspark; do
  "$build/bench/print_export_bench" --write-request "$out/$target.json" "$out/$target.pdf" "$target"
  echo "== $target: $("$build/bin/folivra" invoke export_pdf - < "$out/$target.json")"
  python3 "$here/print_typography.py" "$out/$target.pdf"
done
