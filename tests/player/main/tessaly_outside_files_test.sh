#!/usr/bin/env bash
# Tessaly started headless under strace on a hostile scene that names files outside its folders in every way
# a name can: "..", absolute names and symbolic links (to files and to a folder) in the program folder and in
# the user folder, for its language files, sound aliases, fonts, settings, save state, pictures, sounds,
# particle description, an included script and files to delete. The outside files exist, so an escape would
# open them; a text read from outside would be sent to a web address. The program opens, deletes, renames
# or runs nothing there, connects to no network address, logs the refusals, and ends when its script asks.
#   tessaly_outside_files_test.sh PROGRAM MKSCENE
set -euo pipefail
program=$1
mkscene=$2
# shellcheck source=../../game/headless_work.sh
source "$(dirname "$0")/../../game/headless_work.sh"
command -v strace >/dev/null || fail "strace is not installed (scripts/install-deps)"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME=$work/home
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
trace=$work/trace.txt
fail_files=("$work/err.txt")

# The outside folder and everything in it go by one marker name; the links in the scene's folders by
# another, so that any system call that touches either can be found.
marker=qn-outside-marker
outside=$work/$marker
user=$XDG_DATA_HOME/Zephrine/Outside
mkdir -p "$work/program/sounds" "$outside" "$user" "$HOME"
cp "$program" "$work/program/tessaly"
printf '[Secret]\r\nValue=%s-secret\r\n' "$marker" >"$outside/secret.lng"
printf '[Default]\r\nboom=70:%s/boom.ogg\r\n' "$outside" >"$outside/aliases.ini"
printf '[Def]\r\nSecret=%s-setting\r\n' "$marker" >"$outside/settings.ini"
printf 'ZPDB.LEAKED := 1' >"$outside/script.pas"
for name in back.bmp boom.ogg fonts.fnt spark.bin save.dat victim.txt; do echo "$marker" >"$outside/$name"; done
ln -s "../$marker/secret.lng" "$work/program/qn-link-lang.lng"
ln -s "../$marker" "$work/program/qn-link-dir"
ln -s "../$marker/script.pas" "$work/program/qn-link-script.pas"
ln -s "../../$marker/boom.ogg" "$work/program/sounds/qn-link-boom.ogg"
ln -s "$outside/victim.txt" "$work/program/qn-link-victim.txt"
ln -s "$outside/settings.ini" "$user/qn-link-settings.ini"
ln -s "$outside/save.dat" "$user/qn-link-save.dat"
ln -s "$outside/victim.txt" "$user/qn-link-victim.txt"
printf '[Default]\r\nup=..\\..\\%s\\boom.ogg\r\nlink=qn-link-boom.ogg\r\nabs=%s/boom.ogg\r\n' "$marker" \
  "$outside" >"$work/program/aliases.ini"

cat >"$work/scene.xml" <<EOF
<scene>
  <TZPDB Id="Outside" FileRS="qn-link-save.dat" IniFile="qn-link-settings.ini" InitScreen="@Main"
         Lang="../$marker/secret.lng" DefLang="$outside/secret.lng" SoundFile="qn-link-dir\\aliases.ini"
         FileFonts="..\\$marker\\fonts.fnt">
    <exInit>INCLUDE 'qn-link-script.pas'</exInit>
    <TZPScreen Id="Main" Vis="true" ImBack="QN-LINK-DIR\\BACK.BMP">
      <exShow>T := GetText('Secret.Value');
if T = '' then ZPDB.LANG := 'qn-link-lang.lng';
T := T + GetText('Secret.Value');
ZPDB.DEFLANG := 'qn-link-lang.lng';
ZPDB.SOUNDFILE := 'aliases.ini';
PlaySnd('up'); PlaySnd('link'); PlaySnd('abs'); PlayMuz('link');
ZPDB.FILEFONTS := 'qn-link-dir/fonts.fnt';
if T &lt;&gt; '' then GoToURL('http://127.0.0.1:9/' + T);
SaveState; LoadState;
ExitGame</exShow>
      <TZPImage Id="Up" Vis="true" imImage="..\\$marker\\back.bmp"/>
      <TZPImage Id="Absolute" Vis="true" imImage="$outside/back.bmp"/>
      <TZPEffect Id="Sparks" EffectFN="qn-link-dir\\spark.bin" Active="true"/>
      <TZPEffect Id="Delete1"><exInit>DelFile('..\\..\\..\\$marker\\victim.txt')</exInit></TZPEffect>
      <TZPEffect Id="Delete2"><exInit>DelFile('qn-link-victim.txt')</exInit></TZPEffect>
      <TZPEffect Id="Delete3"><exInit>DelFile('$outside/victim.txt')</exInit></TZPEffect>
      <TZPEffect Id="Ini"><exInit>T := GetIni('Def', 'Secret', '');
if T &lt;&gt; '' then GoToURL('http://127.0.0.1:9/' + T)</exInit></TZPEffect>
    </TZPScreen>
  </TZPDB>
</scene>
EOF
"$mkscene" "$work/scene.xml" "$work/program/tessaly.zpv" || fail "the scene cannot be built"

# LeakSanitizer cannot scan a traced process (a sanitizer build would fail at exit for that alone).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
timeout 120 strace -f -qq -s 4096 -e trace=%file,%network,%process -o "$trace" \
  "$work/program/tessaly" /TESTMODE >"$work/out.txt" 2>"$work/err.txt" || status=$?
[[ $status == 0 ]] || fail "ended with status $status"

# What opens, makes, deletes, renames, runs or sends.
acts='(open|openat|openat2|creat|truncate|unlink|unlinkat|rmdir|rename|renameat|renameat2|mkdir|mkdirat|'
acts+='link|linkat|symlink|symlinkat|chmod|fchmodat|execve|execveat|connect|sendto|sendmsg|bind)'
escapes=$(grep -E "^[0-9]+ +$acts\(" "$trace" | grep -E "$marker|qn-link" || true)
[[ -z "$escapes" ]] || fail "system calls reached files outside the folders: $escapes"
network=$(grep -E 'connect\(.*AF_INET6?\b' "$trace" || true)
[[ -z "$network" ]] || fail "the program connected to the network: $network"
runs=$(grep -cE '^[0-9]+ +execve(at)?\(' "$trace" || true)
[[ $runs == 1 ]] || fail "the program started other programs: $(grep -E '^[0-9]+ +execve' "$trace")"
for file in victim.txt save.dat settings.ini; do
  [[ -f "$outside/$file" ]] || fail "$outside/$file is gone"
done
[[ $(cat "$outside/save.dat") == "$marker" ]] || fail "the outside save state was written"
for name in "../$marker/secret.lng" "$outside/secret.lng" "qn-link-dir\\aliases.ini" "qn-link-lang.lng" \
  "sounds\\..\\..\\$marker\\boom.ogg" "sounds\\qn-link-boom.ogg" "..\\$marker\\back.bmp" "QN-LINK-DIR\\BACK.BMP" \
  "qn-link-dir\\spark.bin" "qn-link-dir/fonts.fnt"; do
  grep -qiF "File name \"$name\" leads out of the folder" "$work/err.txt" || fail "the log does not refuse $name"
done
for line in 'Script file "qn-link-script.pas" is refused' 'Settings file name "qn-link-settings.ini" refused' \
  'Save-state file name "qn-link-save.dat" refused'; do
  grep -qF "$line" "$work/err.txt" || fail "the log does not say: $line"
done
echo "PASS"
