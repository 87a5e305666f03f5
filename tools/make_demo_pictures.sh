#!/bin/sh
# Writes pictures of the demo that the game asks for by fixed name into demo/quillmere/assets with
# ImageMagick (run by hand; the results are committed):
#   make_demo_pictures.sh
# cursor/cursor.png, the scene's cursor while rushed clicks keep it from picking (a struck-through ring);
# anims/compass/active.xml and inactive.xml, the hint compass: its needle turning round while a hint is
# ready, standing grey while the hint recharges; anims/menu/pennant.xml, the main menu's pennant waving on
# its mast.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
assets=$root/demo/quillmere/assets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Pictures written again from the same recipe are the same files.
stamp="-define png:exclude-chunks=date,time"

mkdir -p "$assets/cursor" "$assets/anims/compass"
convert -size 40x40 xc:none -stroke '#d03020' -strokewidth 5 -fill none -draw 'circle 20,20 20,4' \
    -draw 'line 9,9 31,31' -depth 8 $stamp "$assets/cursor/cursor.png"

# One frame of the compass: a ring and a needle turned by ANGLE degrees, in COLOUR.
#   compass OUT ANGLE COLOUR
compass() {
    convert -size 64x64 xc:none -fill '#20303c' -stroke "$3" -strokewidth 3 -draw 'circle 32,32 32,4' \
        -stroke none -fill "$3" -draw "translate 32,32 rotate $2 polygon 0,-24 6,0 0,6 -6,0" \
        -fill '#f0f0f0' -draw "translate 32,32 rotate $2 polygon 0,24 6,0 0,-6 -6,0" -depth 8 $stamp "$1"
}
for i in 0 1 2 3 4 5 6 7; do
    compass "$work/active$i.png" $((i * 45)) '#e0b040'
done
montage "$work"/active[0-7].png -tile 8x1 -geometry +0+0 -background none -depth 8 $stamp "$assets/anims/compass/active.png"
compass "$assets/anims/compass/inactive.png" 0 '#808890'

# One frame of the pennant (96 x 96): a mast and a swallow-tailed pennant whose edges wave, PHASE sixths of
# a wave on.
#   pennant OUT PHASE
pennant() {
    points=$(awk -v p="$2" 'BEGIN {
        pi = 3.14159265
        for (x = 0; x <= 80; x += 8) printf "%d,%d ", 14 + x, 22 + 5 * sin(2 * pi * x / 80 + p * pi / 3) * x / 80
        printf "%d,%d ", 86, 40 + 5 * sin(2 * pi + p * pi / 3)
        printf "%d,%d ", 60, 40
        for (x = 80; x >= 0; x -= 8) printf "%d,%d ", 14 + x, 58 + 5 * sin(2 * pi * x / 80 + p * pi / 3) * x / 80
    }')
    convert -size 96x96 xc:none -fill '#8a6a40' -draw 'rectangle 10,10 14,95' -fill '#c83c30' \
        -draw "polygon $points" -fill '#f0d070' -draw 'circle 12,9 12,5' -depth 8 "$1"
}
for i in 0 1 2 3 4 5; do
    pennant "$work/pennant$i.png" "$i"
done
mkdir -p "$assets/anims/menu"
montage "$work"/pennant[0-5].png -tile 6x1 -geometry +0+0 -background none -depth 8 $stamp "$assets/anims/menu/pennant.png"

# A frame animation: COUNT frames of SIZE x SIZE (64 unless given) side by side in PICTURE, FRAMETIME ms
# each, going round (a keyframe past the last jumps back to the first).
#   sequence OUT NAME PICTURE COUNT FRAMETIME [SIZE]
sequence() {
    size=${6:-64}
    {
        echo "<sequence name=\"$2\">"
        echo "  <img name=\"$3\" w=\"$(($4 * size))\" h=\"$size\"/>"
        echo "  <framelist>"
        i=0
        while [ "$i" -lt "$4" ]; do
            echo "    <frame x=\"$((i * size))\" y=\"0\" w=\"$size\" h=\"$size\" regx=\"$((size / 2))\" regy=\"$((size / 2))\"/>"
            i=$((i + 1))
        done
        echo "  </framelist>"
        echo "  <timeline name=\"main\" frametime=\"$5\" totaltime=\"$(($4 * $5))\">"
        i=1
        while [ "$i" -le "$4" ]; do
            echo "    <keyframe frame=\"$i\"/>"
            i=$((i + 1))
        done
        echo "    <keyframe frame=\"1\" jumpto=\"0\"/>"
        echo "  </timeline>"
        echo "</sequence>"
    } >"$1"
}
sequence "$assets/anims/compass/active.xml" active active.png 8 90
sequence "$assets/anims/compass/inactive.xml" inactive inactive.png 1 1000
sequence "$assets/anims/menu/pennant.xml" pennant pennant.png 6 120 96
