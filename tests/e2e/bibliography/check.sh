#!/bin/sh
# Compiles the bibliography document and checks the PDF: valid, its text as reviewed, every
# citation linked to a place in the document, web and DOI addresses linked, a javascript:
# address left as text.
#   check.sh ZARVO OUT_DIR
set -eu
zarvo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
"$zarvo" compile --root "$here" "$here/main.zvo" -o "$out/bibliography.pdf"
qpdf --check "$out/bibliography.pdf" > "$out/qpdf.txt" || { cat "$out/qpdf.txt"; exit 1; }
pdftotext -enc UTF-8 "$out/bibliography.pdf" "$out/bibliography.txt"
diff -u "$here/golden.txt" "$out/bibliography.txt"
qpdf --qdf --object-streams=disable "$out/bibliography.pdf" "$out/qdf.pdf"
uris=$(grep -a '/URI (' "$out/qdf.pdf" | sed 's/.*\/URI (\(.*\))/\1/' | sort -u | tr '\n' ' ')
expected="https://doi.org/10.1145/359545.359563 https://example.com/texbook "
[ "$uris" = "$expected" ] || { echo "links to addresses: $uris (expected $expected)"; exit 1; }
# Internal links: the footnote marks and entries, every citation to its reference, and each
# reference back to its first citation. A target the index did not find would be a page's
# top-left corner (x 0).
gotos=$(grep -a -c '/S /GoTo' "$out/qdf.pdf")
[ "$gotos" -ge 16 ] || { echo "only $gotos internal links"; exit 1; }
if grep -a -A2 '/XYZ' "$out/qdf.pdf" | grep -a -A1 '/XYZ' | grep -a -q '^ *0$'; then
  echo "an internal link points at no element"
  exit 1
fi
echo "bibliography document: ok ($gotos internal links)"
