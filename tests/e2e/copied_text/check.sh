#!/bin/sh
# Compiles a document of text that shaping draws with more glyphs or fewer than it has
# characters (pointed Hebrew, vowelled Arabic, a combining accent, ligatures) and a picture
# whose text one face does not cover, and reads the PDF back: the text copies out as it was
# written, once, and the picture's text is drawn in the faces that have it.
#   check.sh ZARVO OUT_DIR
set -eu
zarvo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
# (pdftotext orders the marks of right-to-left text by where they are drawn, so a shin dot
# reads before its letter and marks set above the line apart from it; each character still
# copies out once)
"$zarvo" compile --root "$here" "$here/main.zvo" -o "$out/copied.pdf"
qpdf --check "$out/copied.pdf" > "$out/qpdf.txt" || { cat "$out/qpdf.txt"; exit 1; }
pdftotext -enc UTF-8 "$out/copied.pdf" "$out/copied.txt"
diff -u "$here/golden.txt" "$out/copied.txt"
# The picture's Arabic, Hebrew and symbols come from a face that has them, not from boxes (the
# picture alone on its page: no body text brings the face).
"$zarvo" compile --root "$here" "$here/picture.zvo" -o "$out/picture.pdf"
pdftotext -enc UTF-8 "$out/picture.pdf" "$out/picture.txt"
diff -u "$here/picture.txt" "$out/picture.txt"
pdffonts "$out/picture.pdf" > "$out/fonts.txt"
grep -q "+DejaVuSans " "$out/fonts.txt" || { cat "$out/fonts.txt"; echo "no fallback face in the picture"; exit 1; }
echo "copied text: ok"
