#!/bin/sh
# Times whole print exports of books of many one-word chapters, each in a process of its own
# (`folivra invoke export_pdf`), to see how the export grows with the number of chapters.
#   bench/many_chapters.sh [BUILD_DIR] [TARGET] [COUNTS…]
# TARGET is the export target ("digital-pdf" by default; "kdp-paperback" shows the refusal of a
# book whose chapter openings alone pass the profile's page cap). Prints one line per count:
# the chapters, the wall time in seconds, the peak resident size and how the export ended.
set -eu
build=${1:-build}
target=${2:-digital-pdf}
shift 2 2>/dev/null || shift $#
counts=${*:-1000 2000 4000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM PIPE
for n in $counts; do
  python3 - "$n" "$work/out.pdf" "$target" > "$work/request.json" <<'EOF'
import json, sys
n, path, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]
chapters = [{"id": f"c{i}", "title": "", "type": "body", "content": "<p>Word.</p>"} for i in range(n)]
print(json.dumps({"path": path, "chapters": json.dumps(chapters), "metadata": json.dumps({"title": "Many", "author": "A. Writer"}),
                  "theme": "{}", "trimSize": "6x9", "chapterStart": "recto", "interiorColor": "bwWhite",
                  "exportTarget": target, "includeFrontMatter": True}))
EOF
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/time" "$build/bin/folivra" invoke export_pdf - < "$work/request.json" > "$work/reply" 2>&1 || true
  end=$(date +%s.%N)
  printf '%s chapters: %.2f s, %s MiB peak, %s\n' "$n" "$(echo "$end - $start" | bc)" "$(( $(tail -n 1 "$work/time") / 1024 ))" \
    "$(head -c 160 "$work/reply")"
done
