# Sourced first by the request benchmarks (with $build set): makes the folder $work, and stops
# the server and removes $work however the script ends (a signal, such as a pipe closed by
# `| head` or Ctrl-C, turns into a normal exit, and every exit cleans up). Defines
# `start_server`, which starts `folivra --serve` from $build with its log in $work and sets
# $server (its process id), $url and $token, `choose_file PATH`, which answers a save dialog
# with PATH so that the page may name it (the server names no other file for the page), and
# `post_request FILE COMMAND`, which prints the request's whole time and leaves the reply in
# $work/reply.json.
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM PIPE
start_server() {
  "$build/bin/folivra" --serve --test-control --port 0 > "$work/serve.log" 2>&1 &
  server=$!
  while ! grep -q "serving" "$work/serve.log"; do
    kill -0 "$server" 2>/dev/null || { cat "$work/serve.log" >&2; exit 1; }
    sleep 0.1
  done
  url=$(sed -n 's/^folivra: serving \(http:[^?]*\)?token=\(.*\)$/\1/p' "$work/serve.log")
  token=$(sed -n 's/^folivra: serving .*?token=\(.*\)$/\1/p' "$work/serve.log")
}
choose_file() {
  mkdir -p "$(dirname "$1")"
  curl -s -o /dev/null -X POST -H "X-Folivra-Token: $token" --data-binary "{\"value\": \"$1\"}" "${url}test/dialog-answer"
  curl -s -o /dev/null -X POST -H "X-Folivra-Token: $token" -H "Content-Type: application/json" --data-binary '{}' \
    "${url}ipc/plugin:dialog|save"
}
post_request() {
  curl -s -o "$work/reply.json" -w '%{time_total}\n' -X POST -H "X-Folivra-Token: $token" \
    -H "Content-Type: application/json" --data-binary "@$1" "${url}ipc/$2"
}
