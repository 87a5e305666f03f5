#!/usr/bin/env bash
# Makes the Ogg Vorbis fixtures of the sound tests in the folder given: tones of known lengths, rates and
# channel counts, an empty sound, damaged and truncated files, and files that are not Ogg at all.
set -euo pipefail
out=$1
damage="$(cd "$(dirname "$0")/../../fixtures" && pwd)/damage_ogg.py"
mkdir -p "$out"
cd "$out"
: "${SOX:=sox}" "${OGGENC:=oggenc}"

tone() {  # name rate channels seconds frequency serial
  "$SOX" -n -r "$2" -c "$3" -b 16 "$1.wav" synth "$4" sine "$5" gain -6
  "$OGGENC" -Q --serial "$6" "$1.wav" -o "$1.ogg"
  rm -f "$1.wav"
}
tone t05 44100 2 0.5 440 1
tone m15 22050 1 1.5 1000 2
tone music10 44100 2 10 330 3
tone s48 48000 2 0.5 440 4
tone r4k 4000 1 0.5 440 5

"$SOX" -n -r 44100 -c 2 -b 16 empty.wav trim 0 0
"$OGGENC" -Q --serial 6 empty.wav -o empty.ogg
rm -f empty.wav

# 2000 bytes zeroed in the middle: one damaged stretch that decoding skips.
cp music10.ogg damaged.ogg
size=$(stat -c %s damaged.ogg)
dd if=/dev/zero of=damaged.ogg bs=1 seek=$((size / 2)) count=2000 conv=notrunc status=none
# Pages damaged so that seeking back to the start by bisection trips over a stale page.
"${PYTHON:-python3}" "$damage" resync music10.ogg damaged_resync.ogg
"${PYTHON:-python3}" "$damage" continued music10.ogg damaged_continued.ogg
head -c 100 t05.ogg > truncated.ogg
printf 'This is no sound at all.\n' > notogg.ogg
printf 'Speex stand-in\n' > voice.spx
