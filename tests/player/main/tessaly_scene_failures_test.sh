#!/usr/bin/env bash
# Tessaly started headless beside no scene file, an empty one and one cut short: each time the reason is
# shown in a message box over the window (the offscreen driver has no screen for the box, so the box's
# text reaches the log on standard error), the program ends by itself and its exit status is not 0.
#   tessaly_scene_failures_test.sh PROGRAM SCENE
set -euo pipefail
program=$1
scene=$2
# shellcheck source=../../game/headless_work.sh
source "$(dirname "$0")/../../game/headless_work.sh"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME=$work/home
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
fail_files=("$work/err.txt")
mkdir -p "$work/program" "$HOME"
cp "$program" "$work/program/tessaly"
size=$(stat -c %s "$scene")

for case in missing empty cut; do
  rm -f "$work/program/tessaly.zpv"
  case $case in
    missing) expected="No scene file (*.zpv) was found in " ;;
    empty) : >"$work/program/tessaly.zpv"; expected="The scene file tessaly.zpv is damaged (" ;;
    cut) head -c $((size * 2 / 3)) "$scene" >"$work/program/tessaly.zpv"
         expected="The scene file tessaly.zpv is damaged (" ;;
  esac
  status=0
  timeout 60 "$work/program/tessaly" /TESTMODE >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [[ $status != 0 && $status != 124 ]] || fail "$case: ended with status $status"
  grep -qF "Error: Error: $expected" "$work/err.txt" || fail "$case: the message box did not say: $expected"
done
echo "PASS"
