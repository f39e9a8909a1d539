#!/bin/sh
# Compiles a document of text that shaping draws with more glyphs or fewer than it has
# characters (pointed Hebrew, vowelled Arabic, a combining accent, ligatures), one of
# Devanagari, one of text no face covers, and a picture whose text one face does not cover,
# and reads the PDFs back: the text copies out as it was written, once, and the picture's text
# is drawn in the faces that have it.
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
# Devanagari set in a face that covers it: vowel signs drawn before their consonant copy out
# after it, as written. (Debian's fonts-freefont-ttf, copied into a folder of its own so that
# no other face is at hand.)
free=/usr/share/fonts/truetype/freefont/FreeSerif.ttf
[ -f "$free" ] || { echo "$free is missing (scripts/install-deps installs it)"; exit 1; }
mkdir -p "$out/fonts"
cp "$free" "$out/fonts/"
"$zarvo" compile --root "$here" --fonts "$out/fonts" "$here/scripts.zvo" -o "$out/scripts.pdf"
pdftotext -enc UTF-8 "$out/scripts.pdf" "$out/scripts.txt"
diff -u "$here/scripts.txt" "$out/scripts.txt"
# Devanagari and Chinese that no face covers are drawn as boxes, each of which copies out as
# the character it stands for.
"$zarvo" compile --root "$here" "$here/uncovered.zvo" -o "$out/uncovered.pdf" 2> "$out/uncovered.log"
grep -q "no font could be found" "$out/uncovered.log" || { cat "$out/uncovered.log"; echo "the runs were covered"; exit 1; }
pdftotext -enc UTF-8 "$out/uncovered.pdf" "$out/uncovered.txt"
diff -u "$here/uncovered.txt" "$out/uncovered.txt"
echo "copied text: ok"
