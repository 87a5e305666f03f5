#!/usr/bin/env bash
# quillmere as a person runs it.
#   quillmere_desktop_test.sh PROGRAM CLOSER WINDOWED_PREFS
# Without a display: "-wnd=0" ends with status 255; a second instance ends with 0 while the first runs,
# unless "--multiple" is given. On a virtual X display (xvfb-run): the 1024 x 768 window opens and shows
# the demo's first-player dialog, a click and typed text reach the game and stay out of its log, Alt+F1 shows the
# statistics overlay, a close request runs the game's quit script, which asks first and, answered "Yes",
# ends it with 0; and with "-wnd=" naming a live window it runs without a log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" == "--on-display" ]]; then
  shift
  program=$1
  export DESKTOP_CLOSER=$2
  work=$3
  # shellcheck source=desktop_driver.sh
  source "$here/desktop_driver.sh"
  log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
  rm -f "$log"
  DESKTOP_REPORT="$work/desktop_out.txt $log"

  desktop_start "$program" >"$work/desktop_out.txt"
  window=$(desktop_window Quillmere)
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [[ "$geometry" == "1024x768" ]] || desktop_fail "window of $geometry"
  pictures=$(cd "$(dirname "$program")" && pwd -P)/assets/images
  # A close request, and "Yes" to the question it brings (its button's face at 100,16 shows at 392,470).
  close_yes() {
    desktop_close "$window"
    desktop_wait_for_pixel "$window" "$work/question.png" 392 470 "$(desktop_pixel "$pictures/button.png" 100 16)" \
      "no question after the close request"
    desktop_click "$window" 392 478
  }
  # Under load the first frames can take a while: look again until the demo asks for its first player (the
  # dialog's card, whose pixel at 28,56 shows at 300,300).
  card=$(desktop_pixel "$pictures/panel.png" 28 56)
  for _ in $(seq 1 20); do
    sleep 0.5
    desktop_screenshot "$window" "$work/menu.png"
    pixel=$(desktop_pixel "$work/menu.png" 300 300)
    [[ "$pixel" == "$card" ]] && break
  done
  [[ "$pixel" == "$card" ]] || desktop_fail "no first-player dialog: $pixel"
  desktop_click "$window" 300 200
  desktop_type "$window" "hi"
  # Alt+F1 shows the statistics overlay: red text on black in the 300 x 64 box at the top left.
  desktop_key "$window" alt+F1
  for _ in $(seq 1 20); do
    sleep 0.5
    desktop_screenshot "$window" "$work/overlay.png"
    read -r red other < <(convert "$work/overlay.png" -crop 300x64+0+0 +repage -format %c histogram:info:- |
      awk -F'[(,)]' '{ n = $1 + 0; r = $2 + 0; g = $3 + 0; b = $4 + 0 }
        r > 0 && g == 0 && b == 0 { red += n; next }
        r == 0 && g == 0 && b == 0 { next }
        { other += n }
        END { print red + 0, other + 0 }')
    ((red > 300 && other == 0)) && break
  done
  ((red > 300 && other == 0)) || desktop_fail "no overlay: $red red and $other other pixels in the box"
  close_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "closed with status $DESKTOP_STATUS"
  # The close request ran the game's quit script; what was clicked and typed stays out of the log.
  grep -q "^quillmere demo: goodbye$" "$work/desktop_out.txt" ||
    desktop_fail "the close request did not reach the quit script"
  grep -q "Input:" "$log" && desktop_fail "input is in the log"

  # Inside a host window (here the root window): no single-instance check and no log.
  rm -f "$log"
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  # Its output apart from the first run's, so that a failure shows what this run said.
  DESKTOP_REPORT="$work/hosted_out.txt $log"
  desktop_start "$program" "-wnd=$root" >"$work/hosted_out.txt"
  window=$(desktop_window Quillmere) || desktop_fail "the hosted run opened no window"
  close_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "hosted run ended with $DESKTOP_STATUS"
  [[ ! -e "$log" ]] || desktop_fail "a hosted run wrote a log"
  exit 0
fi

program=$1
closer=$2
windowed=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt

status=0
SDL_VIDEODRIVER=offscreen "$program" -wnd=0 || status=$?
[[ $status == 255 ]] || fail "-wnd=0 ended with $status"

SDL_VIDEODRIVER=offscreen "$program" &
first=$!
pids+=("$first")
for _ in $(seq 1 300); do
  grep -q "Quillmere, version" "$log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Quillmere, version" "$log" || fail "the first instance did not start"
status=0
SDL_VIDEODRIVER=offscreen timeout 60 "$program" || status=$?
[[ $status == 0 ]] || fail "the second instance ended with $status"
kill -0 "$first" || fail "the first instance ended"
SDL_VIDEODRIVER=offscreen "$program" --multiple &
pids+=("$!")
sleep 2
kill -0 "$!" || fail "with --multiple the second instance ended"
kill "${pids[@]}"
wait || true
pids=()

# The game's first run is full screen; the display checks need its window.
mkdir -p "$XDG_DATA_HOME/Kestrova/Quillmere"
"$windowed" "$(cd "$(dirname "$program")" && pwd -P)/" "$XDG_DATA_HOME/Kestrova/Quillmere"
"$here/../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --on-display "$program" "$closer" "$work"
echo "PASS"
