#!/usr/bin/env bash
# The demo's menu as a person uses it, on a virtual X display (xvfb-run): quillmere starts on the demo
# content and shows the menu of "scripts/mainloop.lua"; xdotool types a name into the text edit, drags the
# volume slider, presses "Play", answers the modal dialog with "OK" (which makes Ada a player of the game)
# and quits with "Quit". The script reports what the dialog returned on its standard output and the program
# ends with 0. The buttons' hover and press sounds are captured through SDL's disk driver and must be heard,
# with no sound error in the log, and the typed name is not in the log. The menu's screenshot is kept as
# quillmere_menu.png in the test's binary folder.
#   quillmere_menu_test.sh PROGRAM WINDOWED_PREFS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" == "--on-display" ]]; then
  program=$2
  work=$3
  # shellcheck source=desktop_driver.sh
  source "$here/desktop_driver.sh"

  # Waits (the machine may be loaded) until the pixel at X Y of the window has the colour R,G,B.
  wait_for_pixel() {
    local pixel=
    for _ in $(seq 1 40); do
      desktop_screenshot "$window" "$work/shot.png"
      pixel=$(desktop_pixel "$work/shot.png" "$1" "$2")
      [[ "$pixel" == "$3" ]] && return 0
      sleep 0.25
    done
    desktop_fail "$4: $pixel at $1,$2"
  }
  blue=63,111,176  # the buttons' face

  desktop_start "$program" >"$work/out.txt"
  window=$(desktop_window Quillmere)
  wait_for_pixel 460 424 $blue "no Play button"
  desktop_click "$window" 600 248
  desktop_type "$window" "Ada"
  xdotool mousemove --window "$window" 602 314 mousedown 1 mousemove --window "$window" 650 314 \
    mousemove --window "$window" 700 314 mouseup 1 || desktop_fail "dragging the slider"
  desktop_click "$window" 512 424
  wait_for_pixel 350 434 $blue "no dialog with OK"
  desktop_click "$window" 402 434
  # The dialog is gone when the Quit button it covered shows again.
  wait_for_pixel 460 494 $blue "the dialog stays"
  cp "$work/shot.png" "${QN_BINARY_DIR:-$work}/quillmere_menu.png"
  desktop_click "$window" 512 494
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "ended with status $DESKTOP_STATUS"
  grep -q "^quillmere demo: The volume slider moved.$" "$work/out.txt" || desktop_fail "the slider did not move"
  grep -q "^quillmere demo: The dialog returned ok for Ada.$" "$work/out.txt" ||
    desktop_fail "the dialog's answer is not reported: $(cat "$work/out.txt")"
  grep -q "^quillmere demo: players: 1$" "$work/out.txt" || desktop_fail "Ada did not become a player"
  grep -q "^quillmere demo: goodbye$" "$work/out.txt" || desktop_fail "Quit did not end the menu"
  log=$(find "$work/data" -name logfile.txt | head -n 1)
  [[ -n "$log" ]] || desktop_fail "no log file"
  # What was typed stays out of the log.
  grep -q "Ada" "$log" && desktop_fail "the typed name is in the log"
  if grep -E "TSound|OGG file|soundinstancedata|soundmanagerdata|dummy driver" "$log"; then
    desktop_fail "sound errors in the log"
  fi
  peak=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$SDL_DISKAUDIOFILE" -n stat 2>&1 |
    awk '/^Maximum amplitude/ {print $3}')
  awk -v peak="${peak:-0}" 'BEGIN { exit !(peak > 0.1) }' || desktop_fail "the button sounds were not heard: $peak"
  exit 0
fi

program=$1
windowed=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw
mkdir -p "$XDG_DATA_HOME/Kestrova/Quillmere"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The game's first run is full screen; the clicks below need its window.
"$windowed" "$(cd "$(dirname "$program")" && pwd -P)/" "$XDG_DATA_HOME/Kestrova/Quillmere"
"$here/../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --on-display "$program" "$work"
echo "PASS"
