# Sourced by the scripts that time a command against a peer, with $work and $pin set: defines
# `measure CMD...` (one run under /usr/bin/time: wall, user+sys, peak KiB, minor faults) and
# `run_pairs A B RUNS NAME_A NAME_B WHAT`, which runs the shell functions A and B (each one
# measured run) once as a warm-up, then RUNS times in turn, and prints the medians of the four
# figures of each with the median ratios A/B of wall and CPU time, the pairs' own ratios.
measure() {
  /usr/bin/time -f '%e %U %S %M %R' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{printf "%s %.3f %s %s\n", $1, $2 + $3, $4, $5}' "$work/time"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
col() { awk -v c="$2" '{print $c}' "$1" | median; }
run_pairs() {
  "$1" >/dev/null
  "$2" >/dev/null
  : >"$work/a"
  : >"$work/b"
  i=0
  while [ "$i" -lt "$3" ]; do
    "$1" >>"$work/a"
    "$2" >>"$work/b"
    i=$((i + 1))
  done
  printf '%-28s %10s %10s %12s %12s\n' "" "wall s" "cpu s" "peak MiB" "minor faults"
  for who in a b; do
    name=$4; [ "$who" = b ] && name=$5
    printf '%-28s %10s %10s %12.1f %12s\n' "$name" "$(col "$work/$who" 1)" "$(col "$work/$who" 2)" \
      "$(echo "$(col "$work/$who" 3)" | awk '{print $1 / 1024}')" "$(col "$work/$who" 4)"
  done
  paste -d' ' "$work/a" "$work/b" | awk '{print $1 / $5}' | median | xargs printf "$6/peer wall (median of the pairs): %.3f\n"
  paste -d' ' "$work/a" "$work/b" | awk '{print $2 / $6}' | median | xargs printf "$6/peer cpu  (median of the pairs): %.3f\n"
}
