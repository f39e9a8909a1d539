#!/bin/sh
# Compiles a document for each picture of hostile_svgs.py, each under the limits its case
# names: a picture whose cost outgrows its share is left out with a warning at its place, and
# the document is written with the text around it; the chart is drawn.
#   check.sh ZARVO OUT_DIR [CASE...]
set -eu
zarvo=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/hostile_svgs.py" "$out" "$@"
failed=0
while IFS="$(printf '\t')" read -r name options expected; do
  rm -f "$out/$name.pdf"
  [ "$options" = - ] && options=
  # The cases' limits are those the bench times them under; the chart, which must be drawn, is
  # given here all the time it needs, so that the test holds on any machine.
  [ "$expected" = drawn ] && options=$(printf '%s' "$options" | sed 's/--timeout [0-9]*//')
  # (the options are words: split on purpose)
  # shellcheck disable=SC2086
  if ! "$zarvo" compile $options --root "$out" "$out/$name.zvo" -o "$out/$name.pdf" > "$out/$name.log" 2>&1; then
    echo "$name: the compile failed"; cat "$out/$name.log"; failed=1; continue
  fi
  text=$(pdftotext "$out/$name.pdf" - | tr -s ' \n' '  ')
  case "$text" in
    *Before*After*) ;;
    *) echo "$name: the text around the picture is missing ($text)"; failed=1 ;;
  esac
  if [ "$expected" = either ]; then
    :
  elif [ "$expected" = left-out ]; then
    grep -q "was left out" "$out/$name.log" || { echo "$name: no warning"; cat "$out/$name.log"; failed=1; }
  else
    if grep -q "left out" "$out/$name.log"; then echo "$name: left out"; cat "$out/$name.log"; failed=1; fi
    qpdf --qdf --object-streams=disable "$out/$name.pdf" "$out/$name.qdf.pdf"
    grep -a -q "/Subtype /Form" "$out/$name.qdf.pdf" || { echo "$name: the picture is not drawn"; failed=1; }
  fi
done < "$out/cases.txt"
# An engine without its worker beside it leaves the pictures out, saying so, and writes the
# document (a hard link elsewhere: the worker is looked for beside the path it was run by).
if [ -f "$out/chart.zvo" ]; then
  mkdir -p "$out/alone"
  rm -f "$out/alone/zarvo" "$out/alone.pdf"
  ln "$zarvo" "$out/alone/zarvo" 2>/dev/null || cp "$zarvo" "$out/alone/zarvo"
  if ! "$out/alone/zarvo" compile --root "$out" "$out/chart.zvo" -o "$out/alone.pdf" > "$out/alone.log" 2>&1; then
    echo "without the worker: the compile failed"; cat "$out/alone.log"; failed=1
  fi
  grep -q "left out: SVG pictures are drawn by the program zarvo-svg-worker, which is not beside $out/alone" "$out/alone.log" ||
    { echo "without the worker: no warning"; cat "$out/alone.log"; failed=1; }
  rm -f "$out/alone/zarvo"
fi
[ "$failed" = 0 ] && echo "SVG pictures: ok"
