#!/usr/bin/env bash
# quillmere started headless under strace on a copy of the demo content whose start script runs a level
# description naming files outside the game's folders in every way a name can: data-folder names that climb
# out with "..", relative names and absolute ones, for its scene, music, ambient sound, animation and
# particle effect. The settings file names an outside folder as the program's own folder (with a score-server
# library and a test hook library in it), and the start script reads scripts through symbolic links in the
# user and desktop folders that lead outside. The outside files exist, so an escape would open them. The
# program opens, deletes or renames nothing there (no system call names the outside folder at all, and none
# opens anything through the links), connects to no network address, refuses the data-folder names and the
# settings in the log, and ends normally when closed.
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

# A content pack's settings file naming the outside folder as the program's own folder.
for name in kvservlet_stub.so kvHarness.so; do cp "$program" "$work/$marker/$name"; done
settings=$work/program/assets/settings.xml
sed -i "s|</settings>|  <programdir>$work/$marker/</programdir>\\n  <installkey>$work/$marker/</installkey>\\n</settings>|" \
  "$settings"
grep -q "<programdir>$work/$marker/</programdir>" "$settings" || fail "the settings file was not changed"

# Symbolic links in the user and desktop folders to a folder outside, under names of their own.
linked=$work/qn-linked-target
user=$XDG_DATA_HOME/Kestrova/Quillmere
mkdir -p "$linked" "$user"
printf 'print( "quillmere test: read through a link" )\n' >"$linked/next.lua"
ln -s "$linked" "$user/qn-link-dir"
ln -s "$linked" "$HOME/Desktop/qn-link-dir"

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
    for _, name in ipairs{ "user:qn-link-dir/next.lua", "desktop:qn-link-dir/next.lua" } do
        if loadfile( name ) then print( "quillmere test: " .. name .. " was read" ) end
    end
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
# The links may be looked at; nothing is opened, made or deleted through them or behind them.
acts='(open|openat|openat2|creat|truncate|unlink|unlinkat|rmdir|rename|renameat|renameat2|mkdir|mkdirat|'
acts+='link|linkat|symlink|symlinkat|chmod|fchmodat|execve|execveat)'
through=$(grep -E "^[0-9]+ +$acts\(" "$trace" | grep -E "qn-link" || true)
[[ -z "$through" ]] || fail "system calls reached files through the links: $through"
grep -q "was read" "$work/out.txt" && fail "a script was read through a link"
network=$(grep -E 'connect\(.*AF_INET6?\b' "$trace" || true)
[[ -z "$network" ]] || fail "the program connected to the network: $network"
for name in "user:../../$marker/music.ogg" "desktop:../$marker/waves.ogg" "user:../../$marker/scene.psd" \
  "user:qn-link-dir/next.lua" "desktop:qn-link-dir/next.lua"; do
  grep -qF "File name \"$name\" leads out of the folder " "$log" || fail "the log does not refuse $name"
done
grep -qF "Settings file ::assets/settings.xml may not set programdir,installkey: " "$log" ||
  fail "the log does not refuse the settings"
echo "PASS"
