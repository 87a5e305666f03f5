#!/usr/bin/env bash
# quillmere started headless (offscreen video, SDL's disk audio driver) on a copy of the demo content whose
# main-menu music is a damaged Ogg file (made by tests/fixtures/damage_ogg.py), once for each damage. The
# copy's start script goes straight to the main menu, which loops its music; the two-second music starts
# over several times. The game keeps running, the log names the damaged file once, the capture still holds
# sound at its end, and a close request ends the program with status 0 (under AddressSanitizer too).
#   quillmere_damaged_music_test.sh PROGRAM ASSETS FIXTURES
set -euo pipefail
program=$1
assets=$2
fixtures=$3
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"

for damage in resync continued; do
  rm -rf "$work/program" "$work/data"
  mkdir -p "$work/program"
  cp "$program" "$work/program/quillmere"
  cp -r "$assets" "$work/program/assets"
  cp "$fixtures/damaged_$damage.ogg" "$work/program/assets/audio/music/mainmenumusic.ogg"
  sed -i 's/if GetNumUsers() == 0 then/if false then/' "$work/program/assets/scripts/mainloop.lua"
  export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk
  export SDL_DISKAUDIOFILE=$work/sound.raw
  mkdir -p "$XDG_DATA_HOME"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
  fail_files=("$work/out.txt" "$log")

  "$work/program/quillmere" >"$work/out.txt" 2>&1 &
  pid=$!
  # A loaded machine may take minutes to start the program.
  limit=$((SECONDS + 240))
  until grep -q "First frame shown" "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "$damage: the program ended early"
    ((SECONDS < limit)) || fail "$damage: no first frame"
    sleep 0.2
  done
  # Eight seconds of sound written after the first frame, the main menu's (the driver writes in real time).
  start=$(stat -c %s "$SDL_DISKAUDIOFILE" 2>/dev/null || echo 0)
  limit=$((SECONDS + 120))
  until (($(stat -c %s "$SDL_DISKAUDIOFILE") - start >= 8 * 176400)); do
    kill -0 "$pid" 2>/dev/null || fail "$damage: the program ended while its music played"
    ((SECONDS < limit)) || fail "$damage: the sound stands still"
    sleep 0.2
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "$damage: ended with status $status"
  [[ $(grep -c "OGG file is damaged; its damaged parts are skipped: audio/music/mainmenumusic" "$log") == 1 ]] ||
    fail "$damage: the damaged music is not logged once"
  # The last second written still sounds: the music went on after starting over.
  size=$(stat -c %s "$SDL_DISKAUDIOFILE")
  peak=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$SDL_DISKAUDIOFILE" -n trim "$(((size - 2 * 176400) / 176400))" 1 \
    stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "$damage: silent after starting over (peak $peak)"
done
echo "PASS"
