#!/bin/sh
# Times the hostile SVG pictures of tests/e2e/svg_pictures (and the chart) on one core: for each
# case, RUNS compiles under the case's limits, the slowest wall time and the largest peak RSS
# of the engine and its worker (GNU time reports the larger of the two processes), and whether
# the document was written.
#   bench/svg_pictures.sh ZARVO [RUNS] [CPU]
set -eu
zarvo=$1
runs=${2:-5}
cpu=${3:-0}
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$here/tests/e2e/svg_pictures/hostile_svgs.py" "$out"
printf '%-22s %-14s %8s %10s %s\n' case options "max s" "max MiB" written
while IFS="$(printf '\t')" read -r name options expected; do
  [ "$options" = - ] && options=
  worst=0 peak=0 written=yes
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$out/$name.pdf"
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %M" -o "$out/time" taskset -c "$cpu" "$zarvo" compile $options --root "$out" \
      "$out/$name.zvo" -o "$out/$name.pdf" > /dev/null 2>&1 || true
    read -r seconds kib < "$out/time"
    [ -s "$out/$name.pdf" ] || written=no
    worst=$(echo "$worst $seconds" | awk '{print ($2 > $1) ? $2 : $1}')
    peak=$(echo "$peak $kib" | awk '{print ($2 > $1) ? $2 : $1}')
    i=$((i + 1))
  done
  printf '%-22s %-14s %8s %10d %s (%s)\n' "$name" "${options:--}" "$worst" $((peak / 1024)) "$written" "$expected"
done < "$out/cases.txt"
