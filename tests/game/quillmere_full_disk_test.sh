#!/usr/bin/env bash
# quillmere started headless with its user folder on a full disk (a small tmpfs in a mount namespace of the
# test's own), after a run that saved a score on a good one. The score the second run records cannot be
# saved: the score file of the first run stays byte for byte, no temporary file is left beside it, the
# program ends normally and says once on standard error, with the reason, that the score file was not
# saved. Skipped (status 77) where no mount namespace can be had.
#   quillmere_full_disk_test.sh PROGRAM ASSETS
set -euo pipefail
program=$1
assets=$2
if [[ ${3:-} != inside ]]; then
  unshare --user --map-root-user --mount true 2>/dev/null || { echo "SKIP: no mount namespace here"; exit 77; }
  exec unshare --user --map-root-user --mount "$0" "$program" "$assets" inside
fi
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"

export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
user=$XDG_DATA_HOME/Kestrova/Quillmere
fail_files=("$work/err.txt")
# The disk is mounted inside the working folder: it goes first.
trap 'umount "$XDG_DATA_HOME" 2>/dev/null || true; cleanup' EXIT

mkdir -p "$work/program" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$program" "$work/program/quillmere"
cp -r "$assets" "$work/program/assets"

# shellcheck source=score_run.sh
source "$(dirname "$0")/score_run.sh"

start_script 100
run "good run"
[[ -s $user/hiscore.dat ]] || fail "good run: no score file"
cp -a "$user" "$work/saved"

# The same user folder on a disk with no room left.
mount -t tmpfs -o size=2m tmpfs "$XDG_DATA_HOME"
mkdir -p "$user"
cp -a "$work/saved/." "$user/"
dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=4k 2>/dev/null || true
start_script 200
run "full disk"

cmp -s "$work/saved/hiscore.dat" "$user/hiscore.dat" || fail "the score file changed"
leftovers=$(find "$user" -name 'hiscore.dat?*')
[[ -z "$leftovers" ]] || fail "files were left beside the score file: $leftovers"
said=$(grep -c "^quillmere: Saving $user/hiscore.dat failed: no space left on device (" "$work/err.txt" || true)
[[ $said == 1 ]] || fail "standard error says the failed save $said times, not once"
echo "PASS"
