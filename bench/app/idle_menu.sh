#!/usr/bin/env bash
# What quillmere's idle demo menu costs: the processor time it takes over 10 s, after 4 s of start-up, on
# SDL's offscreen driver or on a private Xvfb (its screen 1024 x 768, so that the game's first, full-screen
# run fills it, or 1280 x 1024, where the frame is scaled into the screen with bars):
#   idle_menu.sh QUILLMERE ASSETS [offscreen|xvfb|xvfb-large]
#   e.g. idle_menu.sh build/release/quillmere demo/quillmere/assets offscreen
# Prints the cores used by quillmere (all its threads, the GL rasteriser's included) and by the X server. When
# a uprobe on SDL_GL_SwapWindow exists (perf probe -x <libSDL2> SDL_GL_SwapWindow), it also counts the frames
# shown, and the processor time per frame shown; with one on SDL_PollEvent (perf probe -x <libSDL2>
# SDL_PollEvent) the passes of the frame loop, which polls once a pass when no input waits: a frame that
# repeats the last one is not shown again, so the loop's passes tell the frame rate. Say the machine's load
# (uptime) beside the figures.
set -u
program=$(realpath "$1"); assets=$(realpath "$2"); surface=${3:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null' EXIT
mkdir -p "$work/program"
cp "$program" "$work/program/quillmere"
ln -s "$assets" "$work/program/assets"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME"
case $surface in
  offscreen) export SDL_VIDEODRIVER=offscreen ;;
  xvfb | xvfb-large)
    size=1024x768
    [[ $surface == xvfb-large ]] && size=1280x1024
    for d in $(seq 60 99); do [ -e "/tmp/.X11-unix/X$d" ] || { disp=$d; break; }; done
    Xvfb ":$disp" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    sleep 1
    export DISPLAY=":$disp" SDL_VIDEODRIVER=x11 ;;
  *) echo "idle_menu.sh: no surface $surface" >&2; exit 2 ;;
esac
"$work/program/quillmere" >/dev/null 2>&1 &
pid=$!
sleep 4
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
q0=$(ticks "$pid"); x0=0; [ -n "${xpid:-}" ] && x0=$(ticks "$xpid")
start=$(date +%s.%N)
probes=""
if command -v perf >/dev/null; then
  probes=$(perf probe -l 2>/dev/null | awk '/SDL_GL_SwapWindow|SDL_PollEvent/ {print $1}' | paste -sd, -)
fi
if [ -n "$probes" ]; then
  perf stat -e "$probes" -p "$pid" -x, -o "$work/swaps" sleep 10
else
  sleep 10
fi
q1=$(ticks "$pid"); x1=0; [ -n "${xpid:-}" ] && x1=$(ticks "$xpid")
end=$(date +%s.%N)
swaps=$(awk -F, '/SwapWindow/ {print $1}' "$work/swaps" 2>/dev/null)
polls=$(awk -F, '/PollEvent/ {print $1}' "$work/swaps" 2>/dev/null)
# The close request, as the window's close button sends it; the program is ended if it does not go.
kill -TERM "$pid"
for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
ticksPerSecond=$(getconf CLK_TCK)
awk -v q0="$q0" -v q1="$q1" -v x0="$x0" -v x1="$x1" -v s="$start" -v e="$end" -v n="${swaps:-}" -v p="${polls:-}" \
  -v hz="$ticksPerSecond" -v surface="$surface" 'BEGIN {
  wall = e - s; cores = (q1 - q0) / hz / wall
  printf "%s: quillmere %.2f cores, X server %.2f cores", surface, cores, (x1 - x0) / hz / wall
  if (p != "" && p > 0) printf ", %d loop passes in %.1f s (%.1f a second)", p, wall, p / wall
  if (n != "" && n > 0) printf ", %d frames shown in %.1f s (%.1f a second), %.1f ms of processor time a frame shown",
    n, wall, n / wall, (q1 - q0) / hz * 1000 / n
  printf "\n" }'
