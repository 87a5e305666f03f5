#!/usr/bin/env bash
# Start-up of quillmere on its demo content beside LÖVE's, in one run, on SDL's offscreen driver:
#   startup.sh QUILLMERE ASSETS [REPEATS] [YARDSTICK]
#   e.g. startup.sh build/release/quillmere demo/quillmere/assets 5 ../shared/bench/bunnymark
# quillmere: from launch until it has ended on a close request (SIGTERM, which reaches it as one) sent as soon
# as its log shows the display open; the request waits for the first frame, which runs the quit script.
# LÖVE: from launch until it has ended on love.event.quit() in its first love.draw, with the window of the
# sprite yardstick (YARDSTICK/conf.lua, by default ../shared/bench/bunnymark beside the project). An untimed
# first start leaves what a returning player has in the user folder. Prints medians of the wall time and
# of the peak resident memory, and the ratios (below 1: quillmere is faster or smaller).
set -u
program=$(realpath "$1"); assets=$(realpath "$2"); reps=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
yardstick=${4:-$here/../../../shared/bench/bunnymark}
[[ -f "$yardstick/conf.lua" ]] || { echo "startup.sh: no $yardstick/conf.lua" >&2; exit 2; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/love"
cp "$program" "$work/program/quillmere"
ln -s "$assets" "$work/program/assets"
cp "$yardstick/conf.lua" "$work/love/"
echo 'function love.draw() love.event.quit() end' >"$work/love/main.lua"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME"
now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print 0}'; }

run_quillmere() {
  rm -f "$XDG_DATA_HOME"/*/*/logfile.txt
  local start; start=$(now)
  /usr/bin/time -f "%M" -o "$work/mem" "$work/program/quillmere" >/dev/null 2>&1 &
  local pid=$!
  until grep -qs "Pixel Shader Version" "$XDG_DATA_HOME"/*/*/logfile.txt; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  # The close request goes to quillmere itself, the time program's child.
  kill -TERM "$(pgrep -P "$pid")" 2>/dev/null
  wait "$pid"
  awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f\n", e - s}' >>"$work/q.time"
  cat "$work/mem" >>"$work/q.mem"
}
run_love() {
  local start; start=$(now)
  (cd "$work" && /usr/bin/time -f "%M" -o "$work/mem" love love >/dev/null 2>&1)
  awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f\n", e - s}' >>"$work/l.time"
  cat "$work/mem" >>"$work/l.mem"
}
run_quillmere
: >"$work/q.time" >"$work/q.mem" >"$work/l.time" >"$work/l.mem"
for _ in $(seq "$reps"); do
  run_quillmere
  command -v love >/dev/null && run_love
done
qt=$(median <"$work/q.time"); qm=$(median <"$work/q.mem"); lt=$(median <"$work/l.time"); lm=$(median <"$work/l.mem")
awk -v qt="$qt" -v qm="$qm" -v lt="${lt:-0}" -v lm="${lm:-0}" 'BEGIN {
  printf "start-up to the first frame and out: quillmere %.3f s, %d KiB peak; love %.3f s, %d KiB peak", qt, qm, lt, lm
  if (lt > 0 && lm > 0) printf " | time quillmere/love %.2f, memory quillmere/love %.2f", qt / lt, qm / lm
  printf "\n" }'
