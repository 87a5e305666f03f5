#!/usr/bin/env bash
# quillmere started headless (offscreen video, dummy audio) on a copy of the demo content whose settings file
# tries to set the game's identity: the identity wins (the log goes to the game's own folder), the start
# script asks for the first player (there is none yet), and SIGTERM reaches the program as the system's
# request to end: it runs the quit script, and the program ends with status 0 without waiting for an
# answer. The log holds no typed text and not the game's key.
#   quillmere_start_test.sh PROGRAM ASSETS
set -euo pipefail
program=$1
assets=$2
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"
fail_files=("$work/out.txt")

mkdir -p "$work/program"
cp "$program" "$work/program/quillmere"
cp -r "$assets" "$work/program/assets"
sed -i 's|<settings>|<settings><gamename>NotTheGame</gamename><encryptionkey>notthekey</encryptionkey>|' \
  "$work/program/assets/settings.xml"
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$work/program/quillmere" >"$work/out.txt" 2>&1 &
pid=$!
log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
# The display is open once the device reports its shader version: the start script has run by then, and
# the close request waits for the main loop.
for _ in $(seq 1 600); do
  grep -q "Pixel Shader Version" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
grep -q "Pixel Shader Version" "$log" 2>/dev/null || fail "no display in the game's own log folder"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[[ $status == 0 ]] || fail "ended with status $status"
# The standard output reaches the file when the program ends: the first-player dialog came first, then the
# quit script.
[[ "$(grep -E "^quillmere( demo)?: " "$work/out.txt")" == $'quillmere demo: asking for the first player\nquillmere demo: asked whether to quit' ]] ||
  fail "the start script and the quit script did not run in turn"
[[ ! -e $XDG_DATA_HOME/Kestrova/NotTheGame ]] || fail "the settings file named the game"
grep -q "Input:" "$log" && fail "input is logged"
grep -q "notthekey" "$log" && fail "the data key is in the log"
echo "PASS"
