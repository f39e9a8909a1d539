#!/bin/sh
# Every limit a document's SVG pictures meet ends the work, with the document
# written and each picture left out named in a warning: a picture measured by an evaluation
# outside a compilation, pictures that each outlast their share of the compilation's time, a
# worker that never answers or is stopped. A small picture with text is drawn under a small
# memory budget; pictures that meet a spent budget end the writing with the memory's error.
#   deadlines.sh ZARVO OUT_DIR
set -eu
zarvo=$(realpath "$1")
out=$2
mkdir -p "$out"
cd "$out"
failed=0
# Runs a case under its limit. How long each took is kept in ends.txt for bench/deadlines.sh:
# a figure of the machine, not asserted here. A case that ignored its limit (pictures drawn for
# minutes, a worker asleep for ten minutes or stopped for good) outlasts the test's own timeout.
: > ends.txt
timed() {
  limit=$1
  shift
  start=$(date +%s%N)
  status=0
  "$@" > run.out 2> run.log || status=$?
  echo "$case: $(( ($(date +%s%N) - start) / 1000000 )) ms under a limit of $limit s" >> ends.txt
  return $status
}

# The document was written, and each picture named is left out with a warning.
written_naming() {
  pdf=$1
  shift
  [ -s "$pdf" ] || { echo "$case: no document"; cat run.log; failed=1; }
  for picture in "$@"; do
    grep -q "the SVG picture \"$picture\" was left out" run.log || { echo "$case: no warning for $picture"; cat run.log; failed=1; }
  done
}

python3 - <<'EOF'
import random
# Styling that matches 100,000 siblings, measured by the document.
rects = ''.join('<rect x="%d" y="%d" width="1" height="1"/>' % (k % 400, k // 400) for k in range(100000))
open('siblings.svg', 'w').write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="250">'
                                '<style>rect:nth-child(3n+1){fill:red}</style>%s</svg>' % rects)
open('measured.zvo', 'w').write('#context measure(image("siblings.svg", width: 3cm))\n')
# Ten pictures of one path of 30,000 random stroked segments, each drawn for a minute.
r = random.Random(8)
for k in range(10):
    segs = ' '.join('L%d.%d %d.%d' % (r.randrange(400), r.randrange(10), r.randrange(400), r.randrange(10)) for _ in range(30000))
    open('slow_%d.svg' % k, 'w').write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">'
                                       '<path d="M0 0 %s" fill="none" stroke="black" stroke-width="0.2"/></svg>' % segs)
open('slow.zvo', 'w').write('Before\n\n#for k in range(10) { image("slow_" + str(k) + ".svg", width: 4cm) }\n\nAfter\n')
# A small chart with labels.
bars = ''.join('<rect x="%d" y="%d" width="8" height="%d" fill="#36c"/><text x="%d" y="95" font-size="6">%d</text>'
               % (10 * k, 90 - 7 * k, 7 * k, 10 * k, k) for k in range(10))
open('labelled.svg', 'w').write('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">%s</svg>' % bars)
open('labelled.zvo', 'w').write('Before\n\n#image("labelled.svg", width: 4cm)\n\nAfter\n')
# Fifty pictures of 300 bars, half of them with labels.
for k in range(50):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">']
    out += ['<rect x="%d" y="%d" width="3" height="%d" fill="#%06x"/>' % (r.randrange(200), r.randrange(50), r.randrange(50),
                                                                        r.randrange(1 << 24)) for _ in range(300)]
    if k % 2 == 0:
        out += ['<text x="%d" y="98" font-size="6">L%d</text>' % (20 * i, i + k) for i in range(10)]
    open('bars_%d.svg' % k, 'w').write(''.join(out) + '</svg>')
open('bars.zvo', 'w').write('#for k in range(50) { image("bars_" + str(k) + ".svg", width: 3cm) }\n')
EOF

case=measured
timed 2 "$zarvo" realize --timeout 2 measured.zvo || { echo "$case: the realize failed"; cat run.log; failed=1; }
[ -s run.out ] || { echo "$case: nothing realized"; failed=1; }

case=slow
rm -f slow.pdf
timed 4 "$zarvo" compile --timeout 4 slow.zvo -o slow.pdf || { echo "$case: the compile failed"; cat run.log; failed=1; }
written_naming slow.pdf slow_0.svg slow_1.svg slow_2.svg slow_3.svg slow_4.svg slow_5.svg slow_6.svg slow_7.svg slow_8.svg slow_9.svg
# Each picture's share is a figure of the limit, half of it, however late it is drawn (or it
# says that the time left decided).
if grep "share of the compilation's time" run.log | grep -v -q "time (2.0 s)"; then
  echo "$case: a share that is not half the limit"; cat run.log; failed=1
fi

# A worker that never answers, and one that stops as it starts: the engine is run from a folder
# of its own, beside which the worker is looked for.
mkdir -p alone
for worker in 'exec sleep 600' 'kill -STOP $$'; do
  case="worker: $worker"
  rm -f alone/zarvo alone/zarvo-svg-worker labelled.pdf
  ln "$zarvo" alone/zarvo 2>/dev/null || cp "$zarvo" alone/zarvo
  printf '#!/bin/sh\n%s\n' "$worker" > alone/zarvo-svg-worker
  chmod +x alone/zarvo-svg-worker
  timed 4 alone/zarvo compile --timeout 4 labelled.zvo -o labelled.pdf || { echo "$case: the compile failed"; cat run.log; failed=1; }
  written_naming labelled.pdf labelled.svg
done
rm -rf alone

case=labelled
rm -f labelled.pdf
"$zarvo" compile --memory 128 --timeout 30 labelled.zvo -o labelled.pdf > run.out 2> run.log ||
  { echo "$case: the compile failed"; cat run.log; failed=1; }
if grep -q "left out" run.log; then echo "$case: left out under 128 MiB"; cat run.log; failed=1; fi

# Pictures whose writing meets the budget spent: the writing says so, not that it took too long.
case=bars
"$zarvo" compile --memory 20 --timeout 30 bars.zvo -o bars.pdf > run.out 2> run.log || :
grep -q "error: .*needs more memory than" run.log || { echo "$case: no memory error"; cat run.log; failed=1; }
if grep -q "took too long" run.log; then echo "$case: said to take too long"; cat run.log; failed=1; fi

[ "$failed" = 0 ] && echo "SVG deadlines: ok"
