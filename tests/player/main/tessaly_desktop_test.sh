#!/usr/bin/env bash
# Tessaly as a person runs it. Without a display (no DISPLAY, no WAYLAND_DISPLAY) and with no video driver
# asked for, it says so on standard error and ends with a status other than 0, instead of playing unseen. On
# a virtual X display without a window manager (xvfb-run), started without /TESTMODE, it asks for full
# screen, which nothing grants: the window keeps its 1024 x 768, and the whole picture is drawn in it (the
# green gem at the bottom right shows), the pointer hits what it shows there (the gem grows under it), and the
# vertical sync the virtual display cannot give is no news on standard error. Escape ends it with 0. When its
# display goes away under it (the X server ends) after S saved the game, it ends by itself with status 1 and
# says why on standard error, with no sanitizer's report, and the save is on disk as it was written.
#   tessaly_desktop_test.sh PROGRAM SCENE_FOLDER
# SCENE_FOLDER holds the demo scene beside which the program runs: tessaly.zpv, tessaly.zps, fonts.fnt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Pixels of the green gem's colour (pictures/gem_green.png) around the gem's place in the list of the first
# screen, in the screenshot FILE.
green_pixels() {
  convert "$1" -crop 160x140+850+600 +repage -fill black +opaque "rgb(48,192,80)" \
    -fill white -opaque "rgb(48,192,80)" -format "%[fx:int(mean*w*h+0.5)]" info:
}

# Takes screenshots of WINDOW into FILE for up to 30 s until the gem shows in the first screen (more than 1500
# pixels of it); sets `shown` to the last count and ends the test with WHY (and the count) if it never does.
wait_for_gem() {
  local window=$1 file=$2 why=$3
  shown=0
  for _ in $(seq 1 60); do
    sleep 0.5
    desktop_screenshot "$window" "$file"
    shown=$(green_pixels "$file")
    ((shown > 1500)) && return 0
  done
  desktop_fail "$why: $shown pixels of the gem"
}

if [[ "${1:-}" == "--display-lost" ]]; then
  program=$2
  work=$3
  save=$4
  # shellcheck source=../../game/desktop_driver.sh
  source "$here/../../game/desktop_driver.sh"
  DESKTOP_REPORT="$work/lost_err.txt"
  rm -f "$save"
  desktop_start "$program" /TESTMODE >"$work/lost_out.txt" 2>"$work/lost_err.txt"
  window=$(desktop_window "Tessaly Demo")
  # In the first screen S saves the game.
  wait_for_gem "$window" "$work/lost.png" "the first screen does not show"
  desktop_key "$window" s
  for _ in $(seq 1 40); do
    [[ -s $save ]] && break
    sleep 0.25
  done
  [[ -s $save ]] || desktop_fail "S saved nothing"
  cp "$save" "$work/saved.sav"
  desktop_lose_display tessaly "$work/lost_err.txt"
  exit 0
fi

if [[ "${1:-}" == "--on-display" ]]; then
  program=$2
  work=$3
  # shellcheck source=../../game/desktop_driver.sh
  source "$here/../../game/desktop_driver.sh"
  DESKTOP_REPORT="$work/err.txt"

  desktop_start "$program" >"$work/out.txt" 2>"$work/err.txt"
  window=$(desktop_window "Tessaly Demo")
  # Through the start-up pictures into the first screen: the gem list at the bottom right.
  wait_for_gem "$window" "$work/main.png" "the gem at the bottom right does not show"
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [[ "$geometry" == "1024x768" ]] || desktop_fail "the window is $geometry: something granted full screen"
  cp "$work/main.png" "${QN_BINARY_DIR:-$work}/tessaly_full_screen.png"
  # The gem under the pointer grows.
  xdotool mousemove --window "$window" 900 660 mousemove --window "$window" 921 671 ||
    desktop_fail "moving the pointer"
  grown=0
  for _ in $(seq 1 40); do
    sleep 0.25
    desktop_screenshot "$window" "$work/hover.png"
    grown=$(green_pixels "$work/hover.png")
    ((grown > shown * 5 / 4)) && break
  done
  ((grown > shown * 5 / 4)) ||
    desktop_fail "the gem under the pointer did not grow: $shown, then $grown pixels"
  desktop_key "$window" Escape
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "Escape ended it with status $DESKTOP_STATUS"
  grep -q "vertical sync" "$work/err.txt" && desktop_fail "the missing vertical sync is on standard error"
  exit 0
fi

program=$1
scene=$2
# shellcheck source=../../game/headless_work.sh
source "$here/../../game/headless_work.sh"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$work/program" "$HOME"
cp "$program" "$work/program/tessaly"
cp "$scene/tessaly.zpv" "$scene/tessaly.zps" "$scene/fonts.fnt" "$work/program/"

fail_files=("$work/err.txt")
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$work/program/tessaly" \
  >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status != 0 && $status != 124 ]] || fail "without a display: ended with status $status"
grep -q "no display" "$work/err.txt" || fail "without a display: standard error does not say so"

fail_files=()
"$here/../../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --on-display "$work/program/tessaly" "$work"

save="$XDG_DATA_HOME/Zephrine/Tessaly Demo/demo.sav"
"$here/../../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --display-lost "$work/program/tessaly" "$work" "$save"
cmp -s "$work/saved.sav" "$save" || fail "the save changed with the display lost"
echo "PASS"
