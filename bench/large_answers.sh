#!/bin/sh
# The served back end's peak memory while it answers whole documents at once, each case in a
# server of its own:
#   saved     a project the app saved itself (four chapters of 88 MiB of repeated text, a file
#             of about 1.2 MiB), opened four times at once;
#   restore   the same project restored from its snapshot twice while it is opened twice;
#   drafts    a draft of changes over it (one chapter typed, as the page keeps it) read four times;
#   crafted   a zip of about 734 KB whose chapters expand to 720 MiB, opened four times at once;
#   quotes    a zip whose two chapters expand to 360 MiB of quotation marks (every one escaped
#             again in the answer), opened four times at once.
# Prints each case's answers and the server's peak resident set as /usr/bin/time -v reports it.
#   bench/large_answers.sh [BUILD_DIR] [CASE...]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
cases=${*:-saved restore drafts crafted quotes}
. "$(dirname "$0")/serve_common.sh"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME/Documents"

# The server under /usr/bin/time; $server is the back end itself, so that the exit trap stops
# it and time reports.
start_timed_server() {
  /usr/bin/time -v -o "$work/time.txt" "$build/bin/folivra" --serve --test-control --port 0 > "$work/serve.log" 2>&1 &
  timer=$!
  while ! grep -q "serving" "$work/serve.log" 2>/dev/null; do
    kill -0 "$timer" 2>/dev/null || { cat "$work/serve.log" >&2; exit 1; }
    sleep 0.1
  done
  server=$(cat "/proc/$timer/task/$timer/children")
  url=$(sed -n 's/^folivra: serving \(http:[^?]*\)?token=\(.*\)$/\1/p' "$work/serve.log")
  token=$(sed -n 's/^folivra: serving .*?token=\(.*\)$/\1/p' "$work/serve.log")
}
stop_timed_server() {
  kill "$server"
  wait "$timer" || true
  server=
  sed -n 's/^\tMaximum resident set size (kbytes): \([0-9]*\)$/\1/p' "$work/time.txt" |
    awk -v what="$1" '{printf "%s: peak RSS %d MiB\n", what, $1 / 1024}'
}
# Posts FILE to COMMAND in the background, reading the whole answer; its size and its start go
# to $work/answers.
post_in_background() {
  (curl -s -X POST -H "X-Folivra-Token: $token" -H "Content-Type: application/json" --data-binary "@$1" \
     "${url}ipc/$2" | python3 -c '
import sys
head, n = sys.stdin.buffer.read(120), 0
while chunk := sys.stdin.buffer.read(1 << 20): n += len(chunk)
print("  %s: %d bytes: %s" % (sys.argv[1], len(head) + n, head.decode("latin-1")))' "$2" >> "$work/answers") &
  posted="$posted $!"
}
together() {
  : > "$work/answers"
  n=0
  posted=
  for request in "$@"; do
    n=$((n + 1))
    post_in_background "$work/${request#*:}.json" "${request%%:*}" "$n"
  done
  for pid in $posted; do wait "$pid" || true; done
  cat "$work/answers"
}

project="$HOME/Documents/Tide.bookproject"
# save_project of the project, its arguments written in pieces straight to the request (the
# document is a JSON text inside a JSON string).
save_tide() {
  python3 - "$project" <<'PY' | curl -s -o "$work/reply.json" -X POST -H "X-Folivra-Token: $token" \
    -H "Content-Type: application/json" --data-binary @- "${url}ipc/save_project"
import json, sys
project = sys.argv[1]
out = sys.stdout
text = "<p>The tide came in over the salt flats and the birds rose together.</p>"
per_chapter = 88 << 20
out.write('{"path":%s,"force":true,"data":"' % json.dumps(project))
out.write('{\\"metadata\\":{\\"title\\":\\"Tide\\"},\\"chapterOrder\\":[\\"c1\\",\\"c2\\",\\"c3\\",\\"c4\\"],\\"chapters\\":[')
for n in range(1, 5):
    if n > 1: out.write(',')
    out.write('{\\"id\\":\\"c%d\\",\\"title\\":\\"Part %d\\",\\"type\\":\\"body\\",\\"content\\":\\"' % (n, n))
    out.write(text * (per_chapter // len(text)))
    out.write('\\"}')
out.write(']}"}')
PY
  head -c 200 "$work/reply.json"; echo
  ls -l "$project" | sed 's/^/  saved: /'
}
python3 - "$work" "$project" <<'PY'
import json, sys, zipfile
work, project = sys.argv[1], sys.argv[2]
for name, args in {"load": {"path": project, "withStamp": True},
                   "crafted": {"path": f"{work}/home/Documents/Crafted.bookproject"},
                   "quotes": {"path": f"{work}/home/Documents/Quotes.bookproject"},
                   "read_draft": {"page": "pg1"}}.items():
    json.dump(args, open(f"{work}/{name}.json", "w"))
# A file no save makes: chapters of one letter repeated, as tightly deflated as deflate goes.
def crafted(path, chapters, body, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("project.json", json.dumps({"metadata": {"title": "Crafted"}, "chapterOrder": [f"c{n}" for n in range(chapters)]}))
        for n in range(chapters):
            with z.open(f"chapters/c{n}.json", "w", force_zip64=True) as entry:
                entry.write(b'{"id":"c%d","content":"' % n)
                for _ in range(count >> 20):
                    entry.write(body * ((1 << 20) // len(body)))
                entry.write(b'"}')
crafted(f"{work}/home/Documents/Crafted.bookproject", 3, b"a", 240 << 20)
crafted(f"{work}/home/Documents/Quotes.bookproject", 2, b'\\"', 180 << 20)
PY
ls -l "$HOME/Documents" | sed 's/^/  /'

for case in $cases; do
  start_timed_server
  case $case in
  saved)
    choose_file "$project"
    save_tide
    together load_project:load load_project:load load_project:load load_project:load
    ;;
  restore)
    choose_file "$project"
    save_tide
    printf '{"path":%s}' "$(printf '%s' "$project" | python3 -c 'import json,sys;print(json.dumps(sys.stdin.read()))')" > "$work/list.json"
    post_request "$work/list.json" list_backups > /dev/null
    id=$(python3 -c 'import json,sys;print(json.load(open(sys.argv[1]))["value"][0]["snapshotId"])' "$work/reply.json")
    python3 -c 'import json,sys;json.dump({"path":sys.argv[1],"snapshotId":sys.argv[2]},open(sys.argv[3],"w"))' "$project" "$id" "$work/restore.json"
    together restore_backup:restore load_project:load restore_backup:restore load_project:load
    ;;
  drafts)
    choose_file "$project"
    save_tide
    python3 - "$work" "$project" <<'PY'
import json, os, sys
work, project = sys.argv[1], sys.argv[2]
# The file's stamp as a load gives it: device, inode, size and modification time.
s = os.stat(project)
stamp = f"{s.st_dev}:{s.st_ino}:{s.st_size}:{s.st_mtime_ns // 10**9}.{s.st_mtime_ns % 10**9}"
changes = {"metadata": {"title": "Tide"}, "chapterOrder": ["c1", "c2", "c3", "c4"],
           "chapters": [{"id": "c1", "title": "Part 1", "type": "body", "content": "<p>typed</p>"}]}
json.dump({"page": "pg1", "path": project, "title": "Tide", "baseStamp": stamp, "revision": 1, "changes": True,
           "marker": "&folivra-draft-picture:pg1/", "data": json.dumps(changes)}, open(f"{work}/keep.json", "w"))
PY
    post_request "$work/keep.json" keep_draft > /dev/null
    head -c 200 "$work/reply.json"; echo
    together read_draft:read_draft read_draft:read_draft read_draft:read_draft read_draft:read_draft
    ;;
  crafted | quotes)
    choose_file "$HOME/Documents/$(echo "$case" | sed 's/^./\u&/').bookproject"
    together load_project:$case load_project:$case load_project:$case load_project:$case
    ;;
  esac
  stop_timed_server "$case"
done
