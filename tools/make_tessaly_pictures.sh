#!/bin/sh
# Writes the pictures of Tessaly's demo scene that are drawn from a recipe into demo/tessaly/media with
# ImageMagick and the DejaVu fonts (run by hand; the results are committed, and the same recipe writes the
# same files):
#   make_tessaly_pictures.sh
# pictures/puzzle.jpg, the puzzle screen's own background with its title; pictures/back.png, the button
# that leaves the puzzle.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
media=$root/demo/tessaly/media
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
stamp="-define png:exclude-chunks=date,time"

# Deep blue at the top to teal at the bottom, a faint lattice of diamonds like the gems', and the title.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 64x64 xc:none -fill none -stroke "#ffffff14" -strokewidth 2 -draw 'polygon 32,1 63,32 32,63 1,32' \
    -depth 8 "$work/diamond.png"
convert -size 1024x768 gradient:'#1a2244-#2c6672' -font "$font" -pointsize 44 -fill '#f4f0e0' -gravity north \
    -annotate +0+18 'Puzzle' "$work/back.png"
composite -tile "$work/diamond.png" "$work/back.png" -strip -quality 85 "$media/pictures/puzzle.jpg"

# A rounded dark button with a light border and its word.
convert -size 150x50 xc:none -fill '#24304ce8' -stroke '#c8d4f4' -strokewidth 2 \
    -draw 'roundrectangle 1,1 148,48 12,12' -stroke none -font "$font" -pointsize 24 -fill '#f4f0e0' \
    -gravity center -annotate +0+0 'Back' -depth 8 $stamp "$media/pictures/back.png"
