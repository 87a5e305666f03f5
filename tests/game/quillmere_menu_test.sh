#!/usr/bin/env bash
# The demo's menus as a person uses them, on a virtual X display (xvfb-run). quillmere starts on the demo
# content with no player: the first-player dialog shows its "OK" once a name is typed (xdotool types "Ada");
# the main menu welcomes her. In the player choice "New player" asks for another name ("Bea", ended with
# Return), whose button is then the one lit instead of Ada's; Ada is chosen again and selected. In the
# options both volume sliders are dragged to nothing and "Back" stores them; "Quit", answered "Yes", ends
# the program with 0. The sound is
# captured through SDL's disk driver: the menu's music and buttons are heard until the sliders go down,
# and nothing after; a second start, with Ada still the player, is silent too (her music level is kept). The
# preferences hold two players, no typed name is in the log, and no sound error. Screenshots of the main
# menu and of the player choice stay as quillmere_menu.png and quillmere_players.png in the build tree.
#   quillmere_menu_test.sh PROGRAM WINDOWED_PREFS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" == "--on-display" ]]; then
  program=$2
  work=$3
  # shellcheck source=desktop_driver.sh
  source "$here/desktop_driver.sh"
  log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
  DESKTOP_REPORT="$work/out.txt $log"

  # Waits until the pixel at X Y of the window has the colour R,G,B (the last screenshot in shot.png).
  wait_for_pixel() {
    desktop_wait_for_pixel "$window" "$work/shot.png" "$@"
  }
  # "Quit" in the main menu, and "Yes" to its question.
  quit_yes() {
    desktop_click "$window" 512 654
    wait_for_pixel 392 470 "$yes" "no question before quitting"
    desktop_click "$window" 392 478
  }
  # Seconds of sound the disk driver has written so far (44.1 kHz, 16-bit stereo).
  sound_seconds() {
    local bytes
    bytes=$(stat -c %s "$SDL_DISKAUDIOFILE")
    awk -v b="$bytes" 'BEGIN { printf "%.3f", b / 176400 }'
  }
  # The peak of the captured sound from second FROM, LENGTH seconds long.
  peak() {
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$SDL_DISKAUDIOFILE" -n trim "$1" "$2" stat 2>&1 |
      awk '/^Maximum amplitude/ {print $3}'
  }
  # The colours to look for, read from the demo's pictures where the window shows them: a push button's
  # face (at 48,24 of the button), a player's button on and off (at 108,24), the dialog's card (at 28,56).
  pictures=$(cd "$(dirname "$program")" && pwd -P)/assets/images
  blue=$(desktop_pixel "$pictures/button.png" 48 24)
  pressed=$(desktop_pixel "$pictures/player_on.png" 108 24)
  unpressed=$(desktop_pixel "$pictures/player_off.png" 108 24)
  panel=$(desktop_pixel "$pictures/panel.png" 28 56)
  yes=$(desktop_pixel "$pictures/button.png" 100 16)
  thumb=232,200,114 # a slider's thumb

  desktop_start "$program" >"$work/out.txt"
  window=$(desktop_window Quillmere)
  # The first player's dialog; its OK shows once something is typed.
  wait_for_pixel 300 300 $panel "no first-player dialog"
  [[ "$(desktop_pixel "$work/shot.png" 460 444)" != "$blue" ]] || desktop_fail "OK shows before a name is typed"
  desktop_click "$window" 512 348
  desktop_type "$window" "Ada"
  wait_for_pixel 460 444 $blue "no OK after typing"
  desktop_click "$window" 512 444
  # The main menu: "New game" (a new player has no continue point).
  wait_for_pixel 460 254 $blue "no main menu"
  cp "$work/shot.png" "${QN_BINARY_DIR:-$work}/quillmere_menu.png"
  # The player choice: Ada's button, lit, and a new player typed in its own dialog.
  desktop_click "$window" 512 334
  wait_for_pixel 460 130 $pressed "no player choice with Ada chosen"
  desktop_click "$window" 182 684
  wait_for_pixel 300 300 $panel "no new-player dialog"
  desktop_click "$window" 512 348
  desktop_type "$window" "Bea"
  desktop_key "$window" Return
  # Back in the choice, Bea is the current player: her button is the one lit.
  wait_for_pixel 460 180 $pressed "the player choice did not come back with Bea chosen"
  [[ "$(desktop_pixel "$work/shot.png" 460 130)" == "$unpressed" ]] || desktop_fail "Ada's button stays on"
  [[ "$(desktop_pixel "$work/shot.png" 460 230)" != "$unpressed" ]] || desktop_fail "a third player's button shows"
  cp "$work/shot.png" "${QN_BINARY_DIR:-$work}/quillmere_players.png"
  desktop_click "$window" 512 128
  desktop_click "$window" 622 684
  wait_for_pixel 460 254 $blue "no main menu after the player choice"
  # The options: both sliders dragged from their stored 0.75 to the left end; "Back" stores them.
  desktop_click "$window" 512 414
  wait_for_pixel 676 318 $thumb "no options with the effects slider at 0.75"
  loud_until=$(sound_seconds)
  for y in 318 378; do
    xdotool mousemove --window "$window" 676 $y mousedown 1 mousemove --window "$window" 600 $y \
      mousemove --window "$window" 430 $y mouseup 1 || desktop_fail "dragging the slider at $y"
  done
  wait_for_pixel 454 378 $thumb "the music slider is not at its left end"
  desktop_click "$window" 512 624
  wait_for_pixel 460 254 $blue "no main menu after the options"
  sleep 1
  quiet_from=$(sound_seconds)
  sleep 1.5
  quiet_until=$(sound_seconds)
  quit_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "ended with status $DESKTOP_STATUS"
  grep -q "^quillmere demo: goodbye$" "$work/out.txt" || desktop_fail "Quit did not end the menu"

  loud=$(peak 0 "$loud_until")
  awk -v p="${loud:-0}" 'BEGIN { exit !(p > 0.1) }' || desktop_fail "the menu was not heard: $loud"
  quiet=$(peak "$quiet_from" "$(awk -v a="$quiet_from" -v b="$quiet_until" 'BEGIN { print b - a }')")
  awk -v p="${quiet:-1}" 'BEGIN { exit !(p < 0.01) }' || desktop_fail "heard with both volumes down: $quiet"

  prefs=$(find "$XDG_DATA_HOME" -name prefsdb.dat | head -n 1)
  [[ "$(sqlite3 "$prefs" 'SELECT COUNT(*) FROM users')" == 2 ]] || desktop_fail "not two players"
  grep -qE "Ada|Bea" "$log" && desktop_fail "a typed name is in the log"
  if grep -E "TSound|OGG file|soundinstancedata|soundmanagerdata|dummy driver|Lua error" "$log"; then
    desktop_fail "sound or script errors in the log"
  fi

  # Started again, Ada's music level is still nothing: the menu's music plays unheard.
  rm "$SDL_DISKAUDIOFILE"
  desktop_start "$program" >"$work/out.txt"
  window=$(desktop_window Quillmere)
  wait_for_pixel 460 254 $blue "no main menu on the second start"
  sleep 2
  quit_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "the second start ended with status $DESKTOP_STATUS"
  again=$(peak 0 "$(sound_seconds)")
  awk -v p="${again:-1}" 'BEGIN { exit !(p < 0.01) }' || desktop_fail "heard on the second start: $again"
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
