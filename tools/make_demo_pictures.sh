#!/bin/sh
# Writes pictures of the demo that the game asks for by fixed name into demo/quillmere/assets with
# ImageMagick (run by hand; the results are committed):
#   make_demo_pictures.sh
# cursor/cursor.png, the scene's cursor while rushed clicks keep it from picking (a struck-through ring);
# anims/compass/active.xml and inactive.xml, the hint compass: its needle turning round while a hint is
# ready, standing grey while the hint recharges.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
assets=$root/demo/quillmere/assets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$assets/cursor" "$assets/anims/compass"
convert -size 40x40 xc:none -stroke '#d03020' -strokewidth 5 -fill none -draw 'circle 20,20 20,4' \
    -draw 'line 9,9 31,31' -depth 8 "$assets/cursor/cursor.png"

# One frame of the compass: a ring and a needle turned by ANGLE degrees, in COLOUR.
#   compass OUT ANGLE COLOUR
compass() {
    convert -size 64x64 xc:none -fill '#20303c' -stroke "$3" -strokewidth 3 -draw 'circle 32,32 32,4' \
        -stroke none -fill "$3" -draw "translate 32,32 rotate $2 polygon 0,-24 6,0 0,6 -6,0" \
        -fill '#f0f0f0' -draw "translate 32,32 rotate $2 polygon 0,24 6,0 0,-6 -6,0" -depth 8 "$1"
}
for i in 0 1 2 3 4 5 6 7; do
    compass "$work/active$i.png" $((i * 45)) '#e0b040'
done
montage "$work"/active[0-7].png -tile 8x1 -geometry +0+0 -background none -depth 8 "$assets/anims/compass/active.png"
compass "$assets/anims/compass/inactive.png" 0 '#808890'

# A frame animation: COUNT frames of 64 x 64 side by side in PICTURE, FRAMETIME ms each, going round (a
# keyframe past the last jumps back to the first).
#   sequence OUT NAME PICTURE COUNT FRAMETIME
sequence() {
    {
        echo "<sequence name=\"$2\">"
        echo "  <img name=\"$3\" w=\"$(($4 * 64))\" h=\"64\"/>"
        echo "  <framelist>"
        i=0
        while [ "$i" -lt "$4" ]; do
            echo "    <frame x=\"$((i * 64))\" y=\"0\" w=\"64\" h=\"64\" regx=\"32\" regy=\"32\"/>"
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
