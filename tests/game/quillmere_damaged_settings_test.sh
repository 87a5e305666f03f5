#!/usr/bin/env bash
# quillmere started headless on copies of the demo content whose settings file is damaged (cut short, empty,
# without the data key), between runs on the good file. Each start script makes a player if there is none,
# records a score and quits. A damaged run says on standard error and in the log that the data key is
# missing, and writes neither the score file nor the preferences: both, and every damaged score file set
# aside earlier, stay as they were; the next good run reads the scores back (it sets nothing aside) and
# saves its own.
#   quillmere_damaged_settings_test.sh PROGRAM ASSETS
set -euo pipefail
program=$1
assets=$2
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"

export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
user=$XDG_DATA_HOME/Kestrova/Quillmere
log=$user/logfile.txt
settings=$work/program/assets/settings.xml
fail_files=("$work/err.txt" "$log")

mkdir -p "$work/program" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$program" "$work/program/quillmere"
cp -r "$assets" "$work/program/assets"
cp "$settings" "$work/good-settings.xml"

# shellcheck source=score_run.sh
source "$(dirname "$0")/score_run.sh"

# The names and contents of the stores in the user folder, one line each.
stores() {
  (cd "$user" && sha256sum hiscore.dat* prefsdb.dat 2>/dev/null | sort -k2)
}

start_script 100
run "first good run"
[[ -s $user/hiscore.dat ]] || fail "first good run: no score file"
# Damaged score files of earlier runs, kept for whoever wants to look into them.
printf 'an earlier damaged file' >"$user/hiscore.dat.bad"
printf 'another one' >"$user/hiscore.dat.bad.1"
before=$(stores)

key_line=$(grep -n '<encryptionkey>' "$work/good-settings.xml" | cut -d: -f1)
damage() {
  case $1 in
    "cut short") head -c "$(($(wc -c <"$work/good-settings.xml") / 2))" "$work/good-settings.xml" >"$settings" ;;
    empty) : >"$settings" ;;
    "without the key") sed "${key_line}d" "$work/good-settings.xml" >"$settings" ;;
  esac
}
score=200
for variant in "cut short" empty "without the key"; do
  damage "$variant"
  start_script "$score"
  run "$variant"
  message='The settings give no data key ("encryptionkey"): player progress and high scores are not saved in this run'
  grep -qF "quillmere: $message" "$work/err.txt" || fail "$variant: standard error lacks the missing key"
  grep -qF "$message" "$log" || fail "$variant: the log lacks the missing key"
  if [[ $variant == "cut short" ]]; then
    grep -q "quillmere: Settings file ::assets/settings.xml cannot be read: " "$work/err.txt" ||
      fail "$variant: standard error does not say why the settings file cannot be read"
  fi
  [[ "$(stores)" == "$before" ]] || fail "$variant: the stores changed: $(stores)"
  score=$((score + 1))
done

cp "$work/good-settings.xml" "$settings"
start_script 300
run "good run after the damaged ones"
grep -q "recorded 300 with 1 player(s)" "$work/out.txt" || fail "the player was not read back"
grep -q "Checksum did not match" "$log" && fail "the score file was not read back"
[[ ! -e $user/hiscore.dat.bad.2 ]] || fail "the good score file was set aside"
[[ "$(cat "$user/hiscore.dat.bad")" == "an earlier damaged file" ]] || fail "a set-aside copy changed"
[[ "$(cat "$user/hiscore.dat.bad.1")" == "another one" ]] || fail "a set-aside copy changed"
[[ "$(stores)" != "$before" ]] || fail "the good run saved nothing"
echo "PASS"
