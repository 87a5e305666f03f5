#!/bin/sh
# Writes the demo's level music and ambient loops into demo/quillmere/assets/audio with sox and oggenc
# (run by hand; the results are committed):
#   make_demo_sounds.sh
# voyage.ogg and puzzle.ogg are tunes of a few seconds that loop cleanly (every note ends before the loop
# does); waves.ogg and birds.ogg are ambient loops. The music is longer than 2 s, so it stays compressed in
# memory when played. sox runs on a fixed seed (its noise and dither), so the
# files come out the same each time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
audio=$root/demo/quillmere/assets/audio
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tune: one plucked note per beat over a soft held chord, BEAT seconds a note.
#   tune OUT BEAT CHORD NOTE...
tune() {
    out=$1 beat=$2 chord=$3
    shift 3
    i=0
    for note in "$@"; do
        sox -R -n -r 44100 -c 2 -b 16 "$work/n$i.wav" synth "$beat" pluck "$note" fade 0 "$beat" 0.05 vol 0.5
        i=$((i + 1))
    done
    length=$(awk -v beat="$beat" -v notes="$#" 'BEGIN { print beat * notes }')
    files=$(i=0; for _ in "$@"; do printf '%s ' "$work/n$i.wav"; i=$((i + 1)); done)
    # shellcheck disable=SC2086  # the note files are words
    sox -R $files "$work/melody.wav"
    # shellcheck disable=SC2086  # the chord's notes are words
    sox -R -n -r 44100 -c 2 -b 16 "$work/pad.wav" synth "$length" $chord fade 0.3 "$length" 0.3 vol 0.12
    sox -R -m "$work/melody.wav" "$work/pad.wav" "$work/tune.wav" norm -3
    oggenc -Q -q 1 --serial 41 "$work/tune.wav" -o "$out"
}

mkdir -p "$audio/music" "$audio/sfx"
tune "$audio/music/voyage.ogg" 0.5 "sine C3 sine G3 sine E4" \
    C4 E4 G4 A4 G4 E4 D4 C4 D4 E4 G4 E4 D4 C4 D4 G3
tune "$audio/music/puzzle.ogg" 0.375 "sine A2 sine E3 sine C4" \
    A4 C5 E5 C5 D5 B4 G4 B4 A4 E4 A4 C5 B4 G4 E4 A4

# The sea: brown noise swelling and ebbing twice, the ends faded into each other.
sox -R -n -r 44100 -c 2 -b 16 "$work/waves.wav" synth 6 brownnoise tremolo 0.3333 60 lowpass 900 vol 0.6 \
    fade h 0.2 6 0.2
oggenc -Q -q 0 --serial 41 "$work/waves.wav" -o "$audio/sfx/waves.ogg"

# Birds: three short chirps rising in pitch, then quiet.
for n in 0 1 2; do
    sox -R -n -r 44100 -c 2 -b 16 "$work/c$n.wav" synth 0.12 sine "$((2600 + n * 300))-$((3400 + n * 300))" \
        fade 0.01 0.12 0.04 vol 0.4 pad 0 0.18
done
sox -R "$work/c0.wav" "$work/c1.wav" "$work/c2.wav" "$work/chirps.wav"
sox -R "$work/chirps.wav" "$work/birds.wav" pad 0.6 3.5
oggenc -Q -q 0 --serial 41 "$work/birds.wav" -o "$audio/sfx/birds.ogg"
