#!/usr/bin/env bash
# quillmere as a person runs it.
#   quillmere_desktop_test.sh PROGRAM CLOSER WINDOWED_PREFS
# On SDL's offscreen driver: "-wnd=0" ends with status 255; a second instance ends with 0 and says on
# standard error that another copy runs, while the first runs on, unless "--multiple" is given. Without a
# display (no DISPLAY, no WAYLAND_DISPLAY) and with no video driver asked for, it says so and ends with a
# status other than 0, instead of running unseen. On a virtual X display (xvfb-run): the 1024 x 768 window
# opens and shows the demo's first-player dialog, a click and typed text reach the game and stay out of its
# log, Alt+F1 shows the statistics overlay, a close request runs the game's quit script, which asks first
# and, answered "Yes", ends it with 0. In a level, Alt+Enter asks for full screen, which nothing grants (no
# window manager): the window keeps its size and still shows the whole picture, the buttons at its bottom
# corners where they were, and a click on the level's Menu button pauses it. With "-wnd=" naming a live
# window it runs without a log. When its display goes away under it (the X server ends) as a player is made
# in the menu, it ends by itself with status 1 and says why on standard error and in its log, with no
# sanitizer's report; the players (that one too) and the score file saved before are all on disk, intact.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" == "--display-lost" ]]; then
  program=$2
  work=$3
  # shellcheck source=desktop_driver.sh
  source "$here/desktop_driver.sh"
  log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
  DESKTOP_REPORT="$work/lost_err.txt $log"
  pictures=$(cd "$(dirname "$program")" && pwd -P)/assets/images
  blue=$(desktop_pixel "$pictures/button.png" 48 24)
  pressed=$(desktop_pixel "$pictures/player_on.png" 108 24)
  panel=$(desktop_pixel "$pictures/panel.png" 28 56)
  desktop_start "$program" >"$work/lost_out.txt" 2>"$work/lost_err.txt"
  window=$(desktop_window Quillmere)
  # Ann, made before, has the main menu at once; a second player is made in the player choice and chosen
  # (her button lit), which the preferences commit there and then.
  desktop_wait_for_pixel "$window" "$work/lost.png" 460 254 "$blue" "no main menu"
  desktop_click "$window" 512 334
  desktop_wait_for_pixel "$window" "$work/lost.png" 460 130 "$pressed" "no player choice with Ann chosen"
  desktop_click "$window" 182 684
  desktop_wait_for_pixel "$window" "$work/lost.png" 300 300 "$panel" "no new-player dialog"
  desktop_click "$window" 512 348
  desktop_type "$window" "Bea"
  desktop_key "$window" Return
  desktop_wait_for_pixel "$window" "$work/lost.png" 460 180 "$pressed" "the new player is not chosen"
  desktop_lose_display quillmere "$work/lost_err.txt"
  grep -qF ": The display was lost (the connection to the X server \"$DISPLAY\" broke); the program ends." "$log" ||
    desktop_fail "the log does not say that the display was lost"
  exit 0
fi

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
  # Alt+F1 shows the statistics overlay: red text on black in the 300 x 64 box at the top left. Takes
  # screenshots into FILE until it shows.
  wait_for_overlay() {
    for _ in $(seq 1 20); do
      sleep 0.5
      desktop_screenshot "$window" "$1"
      read -r red other < <(convert "$1" -crop 300x64+0+0 +repage -format %c histogram:info:- |
        awk -F'[(,)]' '{ n = $1 + 0; r = $2 + 0; g = $3 + 0; b = $4 + 0 }
          r > 0 && g == 0 && b == 0 { red += n; next }
          r == 0 && g == 0 && b == 0 { next }
          { other += n }
          END { print red + 0, other + 0 }')
      ((red > 300 && other == 0)) && return 0
    done
    desktop_fail "no overlay: $red red and $other other pixels in the box"
  }
  desktop_key "$window" alt+F1
  wait_for_overlay "$work/overlay.png"
  close_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "closed with status $DESKTOP_STATUS"
  # The close request ran the game's quit script; what was clicked and typed stays out of the log.
  grep -q "^quillmere demo: goodbye$" "$work/desktop_out.txt" ||
    desktop_fail "the close request did not reach the quit script"
  grep -q "Input:" "$log" && desktop_fail "input is in the log"

  # A new player's game; once the gangway's opening conversation is over (clicked to go on: its strip no
  # longer covers the Menu button's face, and the level's title over the sky is gone), the buttons at the
  # bottom corners show: Hint, and Menu at both ends.
  rm -f "$log"
  DESKTOP_REPORT="$work/full_out.txt $log"
  desktop_start "$program" >"$work/full_out.txt"
  window=$(desktop_window Quillmere)
  blue=$(desktop_pixel "$pictures/button.png" 48 24)
  desktop_wait_for_pixel "$window" "$work/level.png" 300 300 "$card" "no first-player dialog"
  desktop_click "$window" 512 348
  desktop_type "$window" "Cy"
  desktop_wait_for_pixel "$window" "$work/level.png" 460 444 "$blue" "no OK after typing"
  desktop_click "$window" 512 444
  desktop_wait_for_pixel "$window" "$work/level.png" 460 254 "$blue" "no main menu"
  desktop_click "$window" 512 254
  corners=("68 724" "852 724" "954 724")
  for _ in $(seq 1 60); do
    sleep 0.5
    desktop_screenshot "$window" "$work/level.png"
    sky_blue=$(desktop_pixel "$work/level.png" 400 60 | cut -d, -f3)
    [[ "$(desktop_pixel "$work/level.png" 852 724)" == "$blue" ]] && ((sky_blue > 150)) && break
    desktop_click "$window" 512 640
  done
  ((sky_blue > 150)) || desktop_fail "the level's title stays: the opening conversation did not end"
  for spot in "${corners[@]}"; do
    # shellcheck disable=SC2086  # the spot is two words
    [[ "$(desktop_pixel "$work/level.png" $spot)" == "$blue" ]] ||
      desktop_fail "no button face at $spot in the level"
  done
  # Alt+Enter, then Alt+F1: the keys are handled in turn, so a frame with the statistics overlay is one
  # drawn in full screen.
  desktop_key "$window" alt+Return
  desktop_key "$window" alt+F1
  wait_for_overlay "$work/full.png"
  geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  [[ "$geometry" == "1024x768" ]] || desktop_fail "the full-screen window is $geometry: something granted it"
  cp "$work/full.png" "${QN_BINARY_DIR:-$work}/quillmere_full_screen.png"
  for spot in "${corners[@]}"; do
    # shellcheck disable=SC2086
    [[ "$(desktop_pixel "$work/full.png" $spot)" == "$blue" ]] ||
      desktop_fail "in full screen, no button face at $spot: $(desktop_pixel "$work/full.png" $spot)"
  done
  # The Menu button, clicked where it shows, pauses the level: the pause dialog's "Continue".
  desktop_click "$window" 904 724
  desktop_wait_for_pixel "$window" "$work/full.png" 460 368 "$blue" "the Menu button did not pause the level"
  close_yes
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 0 ]] || desktop_fail "closed in full screen with status $DESKTOP_STATUS"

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
SDL_VIDEODRIVER=offscreen timeout 60 "$program" 2>"$work/second_err.txt" || status=$?
[[ $status == 0 ]] || fail "the second instance ended with $status"
grep -q "^quillmere: another copy of the game is running" "$work/second_err.txt" ||
  fail "the second instance did not say why it ended: $(cat "$work/second_err.txt")"
kill -0 "$first" || fail "the first instance ended"
SDL_VIDEODRIVER=offscreen "$program" --multiple &
pids+=("$!")
sleep 2
kill -0 "$!" || fail "with --multiple the second instance ended"
kill "${pids[@]}"
wait || true
pids=()

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$program" 2>"$work/nodisplay_err.txt" ||
  status=$?
[[ $status != 0 && $status != 124 ]] || fail "without a display: ended with status $status"
grep -q "^quillmere: The game cannot show its window: no display" "$work/nodisplay_err.txt" ||
  fail "without a display: standard error does not say so: $(cat "$work/nodisplay_err.txt")"

# The game's first run is full screen; the display checks need its window.
mkdir -p "$XDG_DATA_HOME/Kestrova/Quillmere"
"$windowed" "$(cd "$(dirname "$program")" && pwd -P)/" "$XDG_DATA_HOME/Kestrova/Quillmere"
"$here/../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --on-display "$program" "$closer" "$work"

# The display lost: on a copy of the program and its content, whose first start (headless, with a start
# script of its own) makes the player Ann and saves her score.
lost=$work/lost
mkdir -p "$lost/program"
cp "$program" "$lost/program/quillmere"
cp -rL "$(dirname "$program")/assets" "$lost/program/assets"
export XDG_DATA_HOME=$lost/data
user=$XDG_DATA_HOME/Kestrova/Quillmere
mainloop=$lost/program/assets/scripts/mainloop.lua
mv "$mainloop" "$lost/mainloop.lua"
cat >"$mainloop" <<'LUA'
return function()
    CreateNewUser( "Ann" )
    LogHighScore( 4321 )
    PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
end
LUA
status=0
SDL_VIDEODRIVER=offscreen timeout 120 "$lost/program/quillmere" >"$lost/first_out.txt" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the first start of the copy ended with $status: $(cat "$lost/first_out.txt")"
[[ -s $user/hiscore.dat ]] || fail "the first start of the copy saved no score"
mv "$lost/mainloop.lua" "$mainloop"
cp "$user/hiscore.dat" "$lost/hiscore.dat"
"$windowed" "$lost/program/" "$user"
"$here/../xvfb-run-free" -s "-screen 0 1280x1024x24" "$0" --display-lost "$lost/program/quillmere" "$lost"
cmp -s "$lost/hiscore.dat" "$user/hiscore.dat" || fail "the score file changed with the display lost"
[[ "$(sqlite3 "$user/prefsdb.dat" 'PRAGMA integrity_check')" == ok ]] ||
  fail "the preferences are damaged with the display lost"
[[ "$(sqlite3 "$user/prefsdb.dat" 'SELECT COUNT(*) FROM users')" == 2 ]] ||
  fail "with the display lost, the preferences do not hold both players"
echo "PASS"
