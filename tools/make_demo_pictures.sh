#!/bin/sh
# Writes pictures of the demo that the game asks for by fixed name into demo/quillmere/assets with
# ImageMagick (run by hand; the results are committed):
#   make_demo_pictures.sh
# cursor/cursor.png, the scene's cursor while rushed clicks keep it from picking (a struck-through ring);
# anims/compass/active.xml and inactive.xml, the hint compass: its needle turning round while a hint is
# ready, standing grey while the hint recharges; anims/menu/pennant.xml, the main menu's pennant waving on
# its mast; conversation/character1.png to character10.png, the portraits of the people who speak in the
# conversations (9, the ship's cat, gives the hints); the menus' backdrop, a harbour at night; the opaque
# cards of the dialogs, the conversation, the hint bubble, the level titles, the reward screen and the high
# scores; buttons, arrow buttons, toggles and player buttons with an unmistakable "on" look; the high
# scores' star and flag; the pictures of the flip-tiles and rotate-tiles levels; the hidden-object list
# panel and inventory slot; the fade's black picture.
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

# ---- Portraits ----

# portrait OUT BG_LIGHT BG_DARK SKIN COAT, with the character's own drawing (ImageMagick draw primitives)
# on standard input: what it draws before a line "#face" lies under the face, the rest over it; without
# that line (an animal, a hooded figure) the character draws the whole picture and no face is added.
portrait() {
    cat >"$work/character.mvg"
    sed '/^#face/,$d' "$work/character.mvg" >"$work/behind.mvg"
    sed '0,/^#face/d' "$work/character.mvg" >"$work/front.mvg"
    face="fill $5
ellipse 64,142 54,44 0,360
fill $4
rectangle 55,84 73,104
ellipse 38,66 6,9 0,360
ellipse 90,66 6,9 0,360
ellipse 64,62 26,30 0,360
fill #00000024
rectangle 55,90 73,96
fill white
ellipse 54,60 5,3.6 0,360
ellipse 74,60 5,3.6 0,360
fill #2a1e14
circle 55,60.5 55,63
circle 75,60.5 75,63
fill none
stroke #00000055
stroke-width 1.6
path 'M 64,62 Q 60,72 65,73'
stroke #8a3a30
stroke-width 2
path 'M 56,79 Q 64,85 72,79'
stroke none
fill #e0505028
circle 47,71 47,75
circle 81,71 81,75"
    grep -q '^#face' "$work/character.mvg" || face='fill none'
    convert -size 128x128 radial-gradient:"$2"-"$3" -draw "$(cat "$work/behind.mvg")" -draw "$face" \
        -draw "$(cat "$work/front.mvg")" -depth 8 $stamp "$1"
}
people=$assets/conversation
mkdir -p "$people"
# 1 Captain Wren: auburn hair, a black tricorn trimmed with gold, a red coat with gold buttons.
portrait "$people/character1.png" '#7a9ac0' '#203048' '#f0c8a0' '#a02828' <<'MVG'
fill #8a3a1a
ellipse 64,76 33,38 0,360
#face
fill #8a3a1a
path 'M 38,54 Q 42,32 64,34 Q 86,32 90,54 Q 80,42 64,44 Q 48,42 38,54 Z'
fill #1a1a1a
path 'M 18,38 Q 30,30 40,34 Q 52,14 64,14 Q 76,14 88,34 Q 98,30 110,38 Q 100,46 64,44 Q 28,46 18,38 Z'
stroke #d8b040
stroke-width 2
fill none
path 'M 18,38 Q 28,46 64,44 Q 100,46 110,38'
stroke none
fill #f4f0e0
polygon 52,102 64,116 76,102
fill #d8b040
circle 56,120 56,123
circle 72,120 72,123
MVG
# 2 Bram, the first mate: a dark beard, a blue knitted cap, a navy jersey.
portrait "$people/character2.png" '#90b0a0' '#24403a' '#8a5a3a' '#2a3a60' <<'MVG'
#face
fill #2a1a10
path 'M 38,62 Q 40,96 64,98 Q 88,96 90,62 Q 86,78 76,74 Q 64,70 52,74 Q 42,78 38,62 Z'
fill #8a5a3a
path 'M 56,79 Q 64,84 72,79 Q 64,88 56,79 Z'
fill #3a5a9a
path 'M 36,50 Q 38,22 64,20 Q 90,22 92,50 Z'
fill #2a4a80
rectangle 35,44 93,54
fill #c0c8d8
circle 64,19 64,25
fill #3a4a70
rectangle 40,108 88,114
MVG
# 3 Marta, the cook: a tall white cap, rosy cheeks, a white apron over a green dress.
portrait "$people/character3.png" '#e0c090' '#6a4020' '#f2c4a0' '#4a7a40' <<'MVG'
fill #6a3a20
ellipse 64,66 31,30 0,360
#face
fill #f8f8f4
rectangle 42,24 86,42
circle 48,20 48,32
circle 64,14 64,27
circle 80,20 80,32
fill #e0e0d8
rectangle 40,38 88,46
fill #f4f4ee
path 'M 46,106 L 82,106 L 86,128 L 42,128 Z'
fill #e0505050
circle 47,71 47,77
circle 81,71 81,77
MVG
# 4 Pip, the cabin boy: a shock of red hair, freckles, a striped shirt.
portrait "$people/character4.png" '#a0d0e8' '#305068' '#f4d0b0' '#e8e8f0' <<'MVG'
#face
fill #d86a20
path 'M 36,58 Q 30,30 50,30 Q 56,20 66,28 Q 78,20 84,32 Q 100,34 92,58 Q 88,44 78,44 Q 70,36 62,42 Q 50,38 44,48 Q 40,50 36,58 Z'
fill #b06040
circle 48,68 48,69.2
circle 52,71 52,72.2
circle 45,72 45,73.2
circle 80,68 80,69.2
circle 76,71 76,72.2
circle 83,72 83,73.2
fill #3050a0
rectangle 20,112 108,117
rectangle 14,122 114,127
MVG
# 5 Oswin, the harbour master: grey hair, round spectacles, a green coat.
portrait "$people/character5.png" '#c0c8b0' '#404a30' '#f0c8a8' '#3a5a3a' <<'MVG'
fill #b8b8b8
ellipse 64,58 30,30 0,360
#face
fill #d0d0d0
path 'M 36,56 Q 34,32 50,32 Q 40,44 40,58 Z'
path 'M 92,56 Q 94,32 78,32 Q 88,44 88,58 Z'
fill none
stroke #303030
stroke-width 2
circle 54,60 54,68
circle 74,60 74,68
line 62,60 66,60
stroke #a0a0a0
stroke-width 2.5
path 'M 52,44 L 60,46'
path 'M 68,46 L 76,44'
stroke none
fill #c8a040
circle 64,118 64,121
fill #f0f0e8
polygon 56,100 64,108 72,100
MVG
# 6 Nell, the lighthouse keeper: a yellow oilskin hood and coat.
portrait "$people/character6.png" '#c8d8e8' '#3a4a5a' '#f0c090' '#e0b020' <<'MVG'
fill #e0b020
ellipse 64,64 38,44 0,360
fill #c09010
ellipse 64,66 32,38 0,360
#face
fill #5a3a20
path 'M 40,50 Q 44,36 64,36 Q 84,36 88,50 Q 76,44 64,46 Q 52,44 40,50 Z'
fill #f0c020
path 'M 26,60 Q 28,18 64,16 Q 100,18 102,60 Q 96,34 64,32 Q 32,34 26,60 Z'
fill #c09010
rectangle 60,100 68,128
MVG
# 7 Jib, the parrot: a green head, a yellow beak, a bright eye.
portrait "$people/character7.png" '#f0e0a0' '#806020' none none <<'MVG'
fill #30a040
ellipse 64,132 50,40 0,360
ellipse 64,72 36,40 0,360
fill #e04030
path 'M 40,36 Q 50,12 60,34 Q 66,8 74,34 Z'
fill #f0e040
ellipse 64,92 22,18 0,360
fill white
circle 52,62 52,72
fill #1a1a1a
circle 54,62 54,66
fill #f0a020
path 'M 70,66 Q 100,64 96,92 Q 90,80 72,84 Z'
fill #404040
path 'M 72,84 Q 88,82 90,94 Q 80,92 72,88 Z'
MVG
# 8 Old Tobias: a white beard, a red bandana, a patch over one eye.
portrait "$people/character8.png" '#b0a090' '#40342a' '#e0b090' '#5a4a3a' <<'MVG'
#face
fill #f0f0f0
path 'M 38,64 Q 36,104 64,106 Q 92,104 90,64 Q 84,80 74,76 Q 64,72 54,76 Q 44,80 38,64 Z'
fill #e0b090
path 'M 56,79 Q 64,84 72,79 Q 64,88 56,79 Z'
fill #c03028
path 'M 36,50 Q 38,26 64,26 Q 90,26 92,50 Z'
polygon 88,44 104,38 100,52
fill #f0f0f0
circle 52,38 52,40
circle 72,34 72,36
circle 80,42 80,44
fill #1a1a1a
ellipse 74,60 8,7 0,360
stroke #1a1a1a
stroke-width 2
line 40,44 90,66
stroke none
MVG
# 9 Whiskers, the ship's cat, who gives the hints.
portrait "$people/character9.png" '#a8c8d8' '#2a3a48' none none <<'MVG'
fill #8a8a92
ellipse 64,134 50,40 0,360
polygon 34,48 40,14 58,36
polygon 94,48 88,14 70,36
fill #e8b0b0
polygon 40,42 43,22 54,36
polygon 88,42 85,22 74,36
fill #9a9aa0
ellipse 64,66 36,32 0,360
fill #f0f0f0
ellipse 64,82 18,12 0,360
fill #80c040
ellipse 50,60 7,8 0,360
ellipse 78,60 7,8 0,360
fill #1a1a1a
ellipse 50,60 2,7 0,360
ellipse 78,60 2,7 0,360
fill #e08090
polygon 60,74 68,74 64,79
stroke #f0f0f0
stroke-width 1.2
line 40,78 18,74
line 40,82 18,84
line 88,78 110,74
line 88,82 110,84
stroke #5a5a60
fill none
path 'M 58,83 Q 64,88 70,83'
stroke none
fill #6a6a70
path 'M 56,36 L 60,48 L 64,36 L 68,48 L 72,36 Z'
MVG
# 10 The stowaway: a dark hood, a shadowed face with bright eyes.
portrait "$people/character10.png" '#8a7ab0' '#1a1428' none none <<'MVG'
fill #3a2a4a
ellipse 64,140 56,44 0,360
ellipse 64,62 40,48 0,360
fill #140e1a
ellipse 64,70 26,32 0,360
fill #f0e080
ellipse 54,66 5,3 0,360
ellipse 74,66 5,3 0,360
fill #4a3a5a
path 'M 30,70 Q 34,14 64,12 Q 94,14 98,70 Q 90,28 64,26 Q 38,28 30,70 Z'
MVG

# ---- The menus' backdrop: a harbour at night ----

mkdir -p "$assets/images"
# Stars, glints on the water and wave crests at fixed pseudo-random places, so the picture is the same
# every time; a touch of noise (seeded) keeps the gradients from banding.
stars=$(awk 'BEGIN { srand(7); for (i = 0; i < 140; ++i) { x = int(rand() * 1024); y = int(rand() * 420); r = rand() < 0.15 ? 1.6 : 0.9; printf "fill rgba(255,250,230,%.2f) circle %d,%d %d,%.1f\n", 0.35 + rand() * 0.6, x, y, x, y + r } }')
glints=$(awk 'BEGIN { srand(3); for (i = 0; i < 60; ++i) { y = 476 + i * 4.5; w = 8 + rand() * 40 * (1 + i / 30); x = 800 + (rand() - 0.5) * (20 + i * 2); printf "ellipse %d,%d %d,1.2 0,360\n", x, y, w } }')
crests=$(awk 'BEGIN { srand(5); for (i = 0; i < 90; ++i) { y = 480 + rand() * 288; x = rand() * 1024; w = 10 + (y - 470) / 6; printf "path '"'"'M %d,%d q %d,-3 %d,0'"'"'\n", x, y, w / 2, w } }')
convert -size 1024x470 gradient:'#070d22'-'#2a3c66' \( -size 1024x298 gradient:'#16233e'-'#050a16' \) -append \
    -draw "$stars" \
    \( -size 1024x768 xc:none -fill '#fff4d0' -draw 'circle 800,150 800,186' -blur 0x2 \) -composite \
    \( -size 1024x768 xc:none -fill '#f8e8b040' -draw 'circle 800,150 800,260' -blur 0x40 \) \
    -compose Screen -composite -compose Over \
    -fill '#0a1224' -draw "path 'M 0,470 L 0,420 Q 90,380 180,410 Q 260,430 340,400 Q 420,372 520,420 L 560,470 Z'" \
    -fill '#0d162b' -draw "path 'M 600,470 Q 700,430 820,444 Q 920,420 1024,440 L 1024,470 Z'" \
    -fill '#0a1224' -draw 'polygon 140,404 146,340 158,340 164,404' -draw 'polygon 140,330 152,318 164,330' \
    -fill '#e8d8a0' -draw 'rectangle 144,330 160,342' \
    \( -size 1024x768 xc:none -fill '#ffe8a060' -draw 'polygon 152,336 20,300 20,372' -blur 0x6 \) -composite \
    -fill '#060b16' -draw "path 'M 610,466 L 740,466 L 726,482 L 622,482 Z'" \
    -draw 'rectangle 650,380 653,466' -draw 'rectangle 690,368 693,466' \
    -fill '#0b1428' -draw "path 'M 656,386 Q 680,410 656,456 Z'" -draw "path 'M 696,374 Q 728,410 696,458 Z'" \
    -draw "path 'M 648,392 Q 624,424 648,456 Z'" \
    -fill '#f0c060' -draw 'circle 720,472 720,474' \
    \( -size 1024x768 xc:none -fill '#f8e8b060' -draw "$glints" -blur 0x1 \) -composite \
    \( -size 1024x768 xc:none -stroke '#4a6a9a50' -strokewidth 1.5 -fill none -draw "$crests" \) -composite \
    -seed 11 -attenuate 0.25 +noise Gaussian -quality 86 -sampling-factor 1x1 "$assets/images/backdrop.jpg"

# ---- Cards, buttons and panels ----

# card OUT WIDTH HEIGHT TOP BOTTOM BORDER [RADIUS]: an opaque rounded card, a vertical gradient from TOP to
# BOTTOM with a BORDER line inside its edge and a faint highlight along its top; only the corners outside
# the rounding are clear.
card() {
    r=${7:-12}
    convert -size "$2x$3" gradient:"$4"-"$5" \
        \( -size "$2x$3" xc:none -fill white -draw "roundrectangle 0,0 $(($2 - 1)),$(($3 - 1)) $r,$r" \) \
        -alpha set -compose CopyOpacity -composite -compose Over \
        -fill none -stroke '#ffffff30' -strokewidth 1 -draw "line $r,3 $(($2 - r - 1)),3" \
        -stroke "$6" -strokewidth 2 -draw "roundrectangle 2,2 $(($2 - 3)),$(($3 - 3)) $((r - 2)),$((r - 2))" \
        -stroke '#00000080' -strokewidth 1 -draw "roundrectangle 0,0 $(($2 - 1)),$(($3 - 1)) $r,$r" \
        -depth 8 $stamp "$1"
}
gold='#d8b860'
# The dialogs' card, the conversation's strip along the bottom, the pause and question dialogs.
card "$assets/images/panel.png" 480 280 '#34486e' '#1c2640' "$gold" 16
card "$assets/images/talkpanel.png" 800 168 '#34486e' '#1c2640' "$gold" 16
card "$assets/images/dialog.png" 520 300 '#34486e' '#1c2640' "$gold" 16
# The plaque a level's title stands on while the level begins.
card "$assets/images/titlebanner.png" 560 64 '#2c3c5e' '#141c30' "$gold" 20
# The reward screen's card, under its words: they read on every level's scene and over the celebration.
card "$assets/images/rewardpanel.png" 600 136 '#2c3c5e' '#141c30' "$gold" 20
# The hint bubble: a card with a tail pointing down at the place clicked.
card "$work/bubble.png" 400 130 '#f6eed8' '#e4d6b0' '#8a6a30' 16
convert -size 400x150 xc:none "$work/bubble.png" -composite \
    -fill '#e4d6b0' -stroke '#8a6a30' -strokewidth 2 -draw 'polyline 180,127 200,148 220,127' \
    -stroke none -draw 'rectangle 182,124 218,128' -depth 8 $stamp "$assets/images/bubble.png"
# Push buttons: normal, pressed, under the mouse.
card "$assets/images/button.png" 200 48 '#5a8ad0' '#2c5290' "$gold"
card "$assets/images/button_down.png" 200 48 '#2c5290' '#223e70' "$gold"
card "$assets/images/button_hover.png" 200 48 '#74a2e4' '#3a64a8' '#f0d890'
# Toggles (off, on, off under the mouse, on under the mouse): a box at the left, ticked and the card lit
# gold when on.
toggle() {
    card "$work/toggle.png" 240 48 "$2" "$3" "$4"
    tick='fill none'
    [ "$5" = on ] && tick="stroke #f0d070 stroke-width 4 fill none polyline 16,24 22,31 33,15"
    convert "$work/toggle.png" -fill '#101828' -stroke "$4" -strokewidth 2 -draw 'roundrectangle 12,12 36,36 4,4' \
        -draw "$tick" -depth 8 $stamp "$1"
}
toggle "$assets/images/toggle_off.png" '#4a6488' '#26364e' '#a8a8a8' off
toggle "$assets/images/toggle_off_hover.png" '#5c7aa2' '#304460' '#d0d0d0' off
toggle "$assets/images/toggle_on.png" '#b08a38' '#6a4e14' '#f0d070' on
toggle "$assets/images/toggle_on_hover.png" '#c8a048' '#7a5a1c' '#f8e090' on
# Player buttons (a radio group): the chosen one gold with a marker at the left.
card "$assets/images/player_off.png" 320 44 '#4a6488' '#26364e' '#7a8aa0'
card "$assets/images/player_off_hover.png" 320 44 '#5c7aa2' '#304460' '#d0d0d0'
card "$work/player_on.png" 320 44 '#b08a38' '#6a4e14' '#f0d070'
convert "$work/player_on.png" -fill '#f8e8b0' -draw 'polygon 14,12 30,22 14,32' -depth 8 $stamp \
    "$assets/images/player_on.png"
card "$work/player_on_hover.png" 320 44 '#c8a048' '#7a5a1c' '#f8e090'
convert "$work/player_on_hover.png" -fill '#fff4d0' -draw 'polygon 14,12 30,22 14,32' -depth 8 $stamp \
    "$assets/images/player_on_hover.png"
# The high scores: the list's card, the side panel in its two sizes, the sending dialog's card; arrow
# buttons (normal, pressed, under the mouse); the star beside an unsent score and the flag of a named
# entry on the server's list.
card "$assets/images/scorepanel.png" 520 470 '#2c3c5e' '#141c30' "$gold" 16
card "$assets/images/sidepanel.png" 260 470 '#2c3c5e' '#141c30' "$gold" 16
card "$assets/images/sidepanel_small.png" 260 300 '#2c3c5e' '#141c30' "$gold" 16
card "$assets/images/submitpanel.png" 520 360 '#34486e' '#1c2640' "$gold" 16
arrow() {
    case $2 in
        left) shape='polygon 28,12 14,22 28,32' ;;
        right) shape='polygon 16,12 30,22 16,32' ;;
        up) shape='polygon 12,28 22,14 32,28' ;;
        down) shape='polygon 12,16 22,30 32,16' ;;
    esac
    card "$work/arrow.png" 44 44 "$3" "$4" "$gold" 8
    convert "$work/arrow.png" -fill '#f8f0d8' -draw "$shape" -depth 8 $stamp "$1"
}
for direction in left right up down; do
    arrow "$assets/images/arrow_$direction.png" $direction '#5a8ad0' '#2c5290'
    arrow "$assets/images/arrow_${direction}_down.png" $direction '#2c5290' '#223e70'
    arrow "$assets/images/arrow_${direction}_hover.png" $direction '#74a2e4' '#3a64a8'
done
convert -size 24x24 xc:none -fill "$gold" -stroke '#8a6a20' -strokewidth 1 \
    -draw 'polygon 12,1 15,9 23,9 17,14 19,22 12,17 5,22 7,14 1,9 9,9' -depth 8 $stamp "$assets/images/star.png"
convert -size 24x24 xc:none -fill '#c0c0c0' -draw 'rectangle 3,2 5,23' -fill '#c83c30' \
    -draw 'polygon 6,3 22,7 6,12' -depth 8 $stamp "$assets/images/flag.png"
# The text field: a dark well.
card "$assets/images/field.png" 320 36 '#0c1220' '#18223a' '#7a8aa0' 6

# ---- The tile minigames' pictures ----

# Each level cuts its picture into tiles (flip tiles 4 x 3 of 80 x 80, rotate tiles 3 x 3 of 100 x 100) that
# the player puts back in place or turns upright: no two tiles may look alike, and no tile of the compass
# may look the same turned, or a picture could look whole while the level waits.
mkdir -p "$assets/find/flip" "$assets/find/rotate"
# A harbour by day: the sun, a cloud, gulls and the lighthouse's lantern in the sky; hills, a sailing boat,
# the island's house and the lighthouse on the horizon; the quay with its bollard, a rowing boat, a buoy
# and crates on the other quay in the water.
# The sky over the sea, the horizon at y 118.
convert -size 320x118 gradient:'#4f86c8'-'#cfe4f2' \( -size 320x122 gradient:'#3a7aa6'-'#173a5a' \) -append \
    -fill '#f6d448' -stroke '#e0a830' -strokewidth 2 -draw 'circle 38,36 38,16' \
    -stroke none -fill '#ffffffd8' -draw 'ellipse 118,34 26,10 0,360' -draw 'ellipse 136,26 18,10 0,360' \
    -draw 'ellipse 104,28 14,8 0,360' \
    -fill none -stroke '#2a3040' -strokewidth 2 \
    -draw "path 'M 182,44 Q 188,36 194,44 Q 200,36 206,44'" -draw "path 'M 212,58 Q 217,52 222,58 Q 227,52 232,58'" \
    -stroke none -fill '#5a7a48' -draw "path 'M 0,118 Q 40,72 96,118 Z'" \
    -fill '#3e5e34' -draw "path 'M 176,118 Q 214,92 252,118 Z'" \
    -fill '#f0e8d8' -draw 'rectangle 204,100 220,114' -fill '#b03a28' -draw 'polygon 202,100 212,92 222,100' \
    -fill '#f4f0e8' -draw 'polygon 270,104 296,104 292,24 274,24' \
    -fill '#c0302a' -draw 'polygon 272,84 294,84 293,66 273,66' -draw 'polygon 275,46 291,46 290,34 276,34' \
    -fill '#303848' -draw 'rectangle 272,14 294,24' -fill '#ffe890' -draw 'rectangle 276,16 290,23' \
    -fill '#303848' -draw 'polygon 270,14 296,14 283,4' \
    -fill '#7a6a58' -draw 'rectangle 262,104 304,120' \
    -fill '#6a4a2a' -draw 'polygon 112,136 158,136 150,146 118,146' -fill '#5a3a1a' -draw 'rectangle 133,96 135,136' \
    -fill '#fbf6ea' -draw 'polygon 136,98 136,132 156,132' -draw 'polygon 132,102 132,132 116,132' \
    -fill none -stroke '#d8ecf8' -strokewidth 2 \
    -draw "path 'M 16,150 q 6,-4 12,0 t 12,0'" -draw "path 'M 176,170 q 6,-4 12,0 t 12,0 t 12,0'" \
    -draw "path 'M 96,226 q 6,-4 12,0 t 12,0'" -draw "path 'M 180,230 q 6,-4 12,0 t 12,0'" \
    -stroke none -fill '#8a7a66' -draw 'rectangle 0,180 70,240' -fill '#6a5c4a' -draw 'rectangle 0,176 74,184' \
    -fill '#2a2a2a' -draw 'rectangle 30,164 42,178' -draw 'ellipse 36,164 9,4 0,360' \
    -fill none -stroke '#c8a868' -strokewidth 2 -draw "path 'M 40,170 Q 60,196 86,204'" \
    -stroke none -fill '#b83828' -draw 'polygon 94,196 148,196 140,214 102,214' -fill '#f0e0c0' -draw 'rectangle 96,192 146,196' \
    -fill '#e8e0d0' -draw 'rectangle 202,192 218,210' -fill '#c83028' -draw 'rectangle 202,198 218,204' \
    -fill '#303030' -draw 'rectangle 209,180 211,192' \
    -fill '#8a7a66' -draw 'rectangle 250,186 320,240' -fill '#6a5c4a' -draw 'rectangle 246,182 320,190' \
    -fill '#a07040' -stroke '#5a3a18' -strokewidth 1 -draw 'rectangle 262,160 288,182' -draw 'rectangle 288,168 310,182' \
    -draw 'line 262,160 288,182' \
    -seed 23 -attenuate 0.15 +noise Gaussian -depth 8 $stamp "$assets/find/flip/harbour.png"

# A compass rose on a parchment disc, north in red, each point's halves light and dark; a mark of its own
# in each corner.
# A kite of the rose from the centre (150,150) out to a tip LEN pixels away at ANGLE degrees (0 up,
# clockwise), WIDTH wide at its shoulder, its two halves in LIGHT and DARK.
kite() {
    awk -v a="$1" -v len="$2" -v w="$3" -v light="$4" -v dark="$5" 'BEGIN {
        r = a * 3.14159265 / 180
        tx = 150 + len * sin(r); ty = 150 - len * cos(r)
        lx = 150 - w * cos(r); ly = 150 - w * sin(r)
        rx = 150 + w * cos(r); ry = 150 + w * sin(r)
        printf "fill %s polygon 150,150 %.1f,%.1f %.1f,%.1f ", light, lx, ly, tx, ty
        printf "fill %s polygon 150,150 %.1f,%.1f %.1f,%.1f ", dark, rx, ry, tx, ty
    }'
}
rose="$(kite 45 64 12 '#c8ccd4' '#8a909c') $(kite 135 64 12 '#c8ccd4' '#8a909c') \
$(kite 225 64 12 '#c8ccd4' '#8a909c') $(kite 315 64 12 '#c8ccd4' '#8a909c') \
$(kite 90 108 18 '#4a6a9a' '#1c3258') $(kite 180 108 18 '#4a6a9a' '#1c3258') \
$(kite 270 108 18 '#4a6a9a' '#1c3258') $(kite 0 108 18 '#e05a40' '#a02818')"
ticks=$(awk 'BEGIN { for (i = 0; i < 32; ++i) { r = i * 3.14159265 / 16; l = i % 4 ? 104 : 96
    printf "line %.1f,%.1f %.1f,%.1f ", 150 + l * sin(r), 150 - l * cos(r), 150 + 112 * sin(r), 150 - 112 * cos(r) } }')
convert -size 300x300 gradient:'#2a6cb0'-'#e8c070' \
    -fill '#20402a' -draw 'rectangle 12,12 58,58' -fill '#f0d050' -draw 'circle 262,38 262,20' \
    -fill none -stroke '#f4f4f4' -strokewidth 3 \
    -draw "path 'M 14,262 q 8,-6 16,0 t 16,0 t 16,0'" -draw "path 'M 14,280 q 8,-6 16,0 t 16,0 t 16,0'" \
    -stroke '#5a3a1a' -strokewidth 3 -draw 'line 262,246 262,288' -stroke none -fill '#c83c30' \
    -draw 'polygon 264,246 288,254 264,262' \
    -fill '#efe4c6' -stroke '#b08a38' -strokewidth 8 -draw 'circle 150,150 150,32' \
    -stroke '#8a6a28' -strokewidth 2 -draw "$ticks" \
    -stroke none -draw "$rose" -fill '#d8b860' -stroke '#6a4e14' -strokewidth 2 -draw 'circle 150,150 150,140' \
    -depth 8 $stamp "$assets/find/rotate/compass.png"

# ---- The hidden-object HUD and the fade ----

mkdir -p "$assets/gui" "$assets/backgrounds"
# The list panel: dark wood boards under a gold rim, a little grain (seeded) so it reads as wood.
convert -size 180x440 gradient:'#4a3420'-'#2a1c10' -seed 17 -attenuate 0.6 +noise Gaussian \
    -motion-blur 0x12+90 \
    -fill none -stroke '#1a1008' -strokewidth 1 -draw 'line 0,110 179,110' -draw 'line 0,220 179,220' \
    -draw 'line 0,330 179,330' \
    \( -size 180x440 xc:none -fill white -draw 'roundrectangle 0,0 179,439 14,14' \) \
    -alpha set -compose CopyOpacity -composite -compose Over \
    -fill none -stroke "$gold" -strokewidth 2 -draw 'roundrectangle 2,2 177,437 12,12' \
    -fill '#00000040' -stroke none -draw 'roundrectangle 12,28 167,420 8,8' \
    -depth 8 $stamp "$assets/gui/hudpanel.png"
# An inventory slot.
card "$assets/gui/inventory.png" 80 80 '#3a2a18' '#22180c' "$gold" 10
# What the fade and the level's start show: plain black.
convert -size 1024x768 xc:black -depth 8 $stamp "$assets/backgrounds/credits.png"
