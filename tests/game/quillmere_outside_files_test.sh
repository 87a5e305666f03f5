#!/usr/bin/env bash
# quillmere started headless under strace on a copy of the demo content whose start script runs a level
# description naming files outside the game's folders in every way a name can: data-folder names that climb
# out with "..", relative names and absolute ones, for its scene, music, ambient sound, animation and
# particle effect. The outside files exist, so an escape would open them. The program opens, deletes or
# renames nothing there (no system call names them at all), connects to no network address, refuses the
# data-folder names in the log, and ends normally when closed.
#   quillmere_outside_files_test.sh PROGRAM ASSETS
set -euo pipefail
program=$1
assets=$2
# shellcheck source=headless_work.sh
source "$(dirname "$0")/headless_work.sh"
command -v strace >/dev/null || fail "strace is not installed (scripts/install-deps)"

export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
log=$XDG_DATA_HOME/Kestrova/Quillmere/logfile.txt
trace=$work/trace.txt
fail_files=("$work/err.txt" "$log")

mkdir -p "$work/program" "$XDG_DATA_HOME" "$HOME/Desktop"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$program" "$work/program/quillmere"
cp -r "$assets" "$work/program/assets"

# Outside files beside each folder a name could climb out of, all under one marker name.
marker=qn-outside-marker
sound=$(find "$work/program/assets" -name '*.ogg' | head -n 1)
for folder in "$XDG_DATA_HOME/$marker" "$HOME/$marker" "$work/$marker"; do
  mkdir -p "$folder"
  for name in music.ogg waves.ogg scene.psd anim.xml fx.lua next.lua; do cp "$sound" "$folder/$name"; done
done

cat >"$work/program/assets/find/outside.lua" <<EOF
ReadFile( "scripts/levelparts.lua" )
MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "gangway",
                          time = 600, randomObjectCount = 6,
                          PSDFile = "user:../../$marker/scene.psd",
                          nextLevelScript = "user:..\\\\..\\\\$marker\\\\next.lua",
                          music = "user:../../$marker/music.ogg",
                          ambient = "desktop:../$marker/waves.ogg",
                          animTex1 = "../../$marker/anim.xml", animTex1X = 10, animTex1Y = 10,
                          particle1 = "$work/$marker/fx.lua", particle1X = 5, particle1Y = 5,
                          particle2 = "common:../../../../../../../../..$work/$marker/fx.lua" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
}
EOF
cat >"$work/program/assets/scripts/mainloop.lua" <<'EOF'
return function()
    if GetNumUsers() == 0 then CreateNewUser( "Ann" ) end
    print( "quillmere test: the level starts" )
    DoMainWindow( "find/outside.lua" )
end
EOF

# LeakSanitizer cannot scan a traced process (a sanitizer build would fail at exit for that alone).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
strace -f -s 4096 -e trace=%file,%network -o "$trace" "$work/program/quillmere" >"$work/out.txt" 2>"$work/err.txt" &
tracer=$!
for _ in $(seq 1 600); do
  pid=$(pgrep -P "$tracer" || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
[[ -n "$pid" ]] || fail "the program did not start"
# The level has asked for its sounds (the last of its files) once its ambient sound is said in the log.
for _ in $(seq 1 600); do
  grep -q "$marker/waves.ogg" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
sleep 1
kill -TERM "$pid"
status=0
wait "$tracer" || status=$?
pid=
[[ $status == 0 ]] || fail "ended with status $status"
grep -q "quillmere test: the level starts" "$work/out.txt" || fail "the level did not start"

escapes=$(grep -F "$marker" "$trace" || true)
[[ -z "$escapes" ]] || fail "system calls named files outside the folders: $escapes"
network=$(grep -E 'connect\(.*AF_INET6?\b' "$trace" || true)
[[ -z "$network" ]] || fail "the program connected to the network: $network"
for name in "user:../../$marker/music.ogg" "desktop:../$marker/waves.ogg" "user:../../$marker/scene.psd"; do
  grep -qF "File name $name leads out of the folder it names and is refused" "$log" ||
    fail "the log does not refuse $name"
done
echo "PASS"
