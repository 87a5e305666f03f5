#!/usr/bin/env bash
# quillmere started headless (offscreen video, dummy audio) on copies of the demo content broken as a content
# author might break them. A start script that is missing, does not compile, or fails as it runs (in its top
# level, or in the function it returns before that first waits), and a program without its asset folder:
# each says what failed on standard error and in the log, and the program ends with status 1. A start
# script that runs on without ever waiting is stopped by SIGTERM and by SIGINT: the program shuts down in
# order and ends with status 0, the preferences database written and whole.
#   quillmere_failures_test.sh PROGRAM ASSETS
set -euo pipefail
program=$1
assets=$2
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"

export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
start=$work/program/assets/scripts/mainloop.lua
fail_files=("$work/err.txt" "$log")

# A fresh program folder with a copy of the demo content, and empty data folders.
prepare() {
  rm -rf "$work/program" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  mkdir -p "$work/program" "$XDG_DATA_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  cp "$program" "$work/program/quillmere"
  cp -r "$assets" "$work/program/assets"
}

# Runs the program to its end; a run that hangs is killed (status 137).
run_to_end() {
  status=0
  timeout -s KILL 120 "$work/program/quillmere" >"$work/out.txt" 2>"$work/err.txt" || status=$?
}

# CASE REASON: the program ran with the broken content says why the start script failed, and ends with 1.
expect_start_failure() {
  run_to_end
  local message="The start script scripts/mainloop.lua failed: $2"
  [[ $status == 1 ]] || fail "$1: ended with status $status"
  grep -qF "quillmere: $message" "$work/err.txt" || fail "$1: standard error lacks: $message"
  grep -qF "$message" "$log" || fail "$1: the log lacks: $message"
}

prepare
rm "$start"
expect_start_failure missing "not found"

prepare
printf 'local = 1\n' >"$start"
expect_start_failure "syntax error" "scripts/mainloop.lua:1: "

prepare
sed -i '1i NoSuchFunction()' "$start"
expect_start_failure "error in the top level" "scripts/mainloop.lua:1: attempt to call global 'NoSuchFunction'"

prepare
line=$(grep -n '^return function()$' "$start" | cut -d: -f1)
sed -i "${line}a NoSuchStart()" "$start"
expect_start_failure "error before the first wait" \
  "scripts/mainloop.lua:$((line + 1)): attempt to call global 'NoSuchStart'"

prepare
rm -r "$work/program/assets"
expect_start_failure "no asset folder" "there is no asset folder $work/program/assets"

# The start script asks for the first player, then runs on for ever; the signal stops it.
for signal in TERM INT; do
  prepare
  line=$(grep -n 'print( "quillmere demo: asking for the first player" )' "$start" | cut -d: -f1)
  sed -i "${line}a while true do end" "$start"
  # A shell starts background programs with SIGINT ignored, which the program then leaves so.
  env --default-signal=INT "$work/program/quillmere" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q "A script has run for" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "$signal: the program ended early"
    sleep 0.1
  done
  grep -qF "A script has run for 3 seconds without waiting, at scripts/mainloop.lua:$((line + 1))" "$log" ||
    fail "$signal: the runaway script is not logged with its place"
  kill "-$signal" "$pid"
  status=0
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$signal: the program goes on running"
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "$signal: ended with status $status"
  grep -q "the program is closing" "$log" || fail "$signal: the script was not stopped"
  grep -q "quillmere demo: asked whether to quit" "$work/out.txt" || fail "$signal: the quit script did not run"
  prefs=$(find "$XDG_DATA_HOME" -name prefsdb.dat | head -n 1)
  [[ -n "$prefs" ]] || fail "$signal: no preferences database"
  [[ "$(sqlite3 "$prefs" 'PRAGMA integrity_check')" == ok ]] || fail "$signal: the preferences database is damaged"
  [[ ! -e "$prefs-wal" || ! -s "$prefs-wal" ]] || fail "$signal: the preferences database was not closed"
done
echo "PASS"
