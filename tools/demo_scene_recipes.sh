# The recipes of the demo's scene pictures, sourced by tools/make_demo_scenes.sh: one shell function a
# picture, "recipe_NAME OUT WIDTH HEIGHT", which writes the layer's PNG at the layer's size. A layer table
# names the recipe in its COLOUR column for a "picture" layer. Everything is drawn with ImageMagick from
# these recipes; noise is seeded, so the same recipe writes the same picture.
# shellcheck shell=sh

# picture OUT WIDTH HEIGHT [SEED]: the drawing on standard input (draw primitives in a 100 x 100 box) at the
# layer's size on a clear ground, lit from the upper left. Things lying in a painted room get a touch of
# grain (seeded); "flat" in place of the seed keeps the picture in flat colours (for the layered file,
# whose run-length compression would gain nothing on shading).
picture() {
    cat >"$work/recipe.mvg"
    sx=$(awk -v w="$2" 'BEGIN { print w / 100 }')
    sy=$(awk -v h="$3" 'BEGIN { print h / 100 }')
    set -- "$1" "$2" "$3" "${4:-}"
    light="-channel RGB -fx u*(1.08-0.3*(i/w+j/h)/2)"
    case $4 in
        '') grain='' ;;
        flat) grain='' light='' ;;
        *) grain="-seed $4 -attenuate 0.08 +noise Gaussian" ;;
    esac
    # shellcheck disable=SC2086
    convert -size "$2x$3" xc:none -draw "scale $sx,$sy
$(cat "$work/recipe.mvg")" $light $grain +channel -depth 8 "$1"
}

# painting OUT WIDTH HEIGHT SEED BASE: a full picture (a room's background) from the command line's further
# arguments (ImageMagick operators on a BASE colour), finished with grain and a soft vignette of light.
painting() {
    out=$1 w=$2 h=$3 seed=$4 base=$5
    shift 5
    convert -size "${w}x$h" xc:"$base" "$@" \
        -seed "$seed" -attenuate 0.3 +noise Gaussian \
        \( -size "${w}x$h" radial-gradient:'#fff2d8'-'#202020' \) -compose SoftLight -composite -compose Over \
        -depth 8 "$out"
}

# Wood: horizontal boards of WIDTH x HEIGHT from TOP, each its own shade of the colour R G B, with seams,
# nail heads and grain; ImageMagick draw primitives on standard output.
boards() {
    awk -v top="$1" -v bottom="$2" -v width="$3" -v r0="$4" -v g0="$5" -v b0="$6" -v seed="$7" 'BEGIN {
        srand(seed)
        for (y = top; y < bottom;) {
            h = 24 + int(rand() * 10)
            v = int(rand() * 24) - 12
            printf "fill rgb(%d,%d,%d) rectangle 0,%d %d,%d\n", r0 + v, g0 + v, b0 + v, y, width - 1, y + h
            printf "fill rgb(%d,%d,%d) rectangle 0,%d %d,%d\n", r0 / 2.6, g0 / 2.6, b0 / 2.6, y + h - 1, width - 1, y + h
            for (x = int(rand() * 200); x < width; x += 180 + int(rand() * 160)) {
                printf "fill rgb(%d,%d,%d) rectangle %d,%d %d,%d\n", r0 / 2.2, g0 / 2.2, b0 / 2.2, x, y, x + 1, y + h - 1
                printf "fill rgb(40,30,24) circle %d,%d %d,%d\n", x + 7, y + 6, x + 8, y + 7
                printf "fill rgb(40,30,24) circle %d,%d %d,%d\n", x + 7, y + h - 7, x + 8, y + h - 6
            }
            y += h
        }
    }'
}

# Grain along the boards: a strip of WIDTH x HEIGHT to lay over them (Overlay) at their top.
grain() {
    convert -size "$(($1 + 200))x$2" xc:gray50 -seed "$3" -attenuate 2 +noise Gaussian -colorspace gray \
        -motion-blur 0x60+0 -crop "$1x$2+100+0" +repage -level 30%,70% "$4"
}

# ---- Things on board: found, used and lying about ----

recipe_rope() {
    picture "$1" "$2" "$3" 11 <<'MVG'
fill #00000030
ellipse 50,62 49,36 0,360
stroke #6a4a22
stroke-width 2
fill #c8a060
ellipse 50,56 47,38 0,360
fill #b89050
ellipse 50,54 37,29 0,360
fill #c8a060
ellipse 50,52 27,21 0,360
fill #a88040
ellipse 50,50 17,12 0,360
fill #c8a060
ellipse 50,49 9,6 0,360
stroke #8a6a3a
stroke-width 1
fill none
path 'M 8,60 Q 20,80 40,92'
path 'M 92,60 Q 80,82 60,93'
path 'M 16,40 Q 30,26 50,22'
stroke #6a4a22
fill #c8a060
path 'M 88,52 Q 100,72 96,98 L 88,98 Q 90,74 80,58 Z'
MVG
}

recipe_anchor() {
    picture "$1" "$2" "$3" 12 <<'MVG'
stroke #2a3038
stroke-width 2
fill #6a7480
path 'M 46,14 L 54,14 L 54,84 L 46,84 Z'
fill none
stroke #4a525c
stroke-width 4
ellipse 50,8 6,5 0,360
stroke #2a3038
stroke-width 2
fill #7a5a3a
rectangle 24,20 76,27
fill #6a7480
path 'M 6,60 Q 12,94 50,96 Q 88,94 94,60 L 84,66 Q 80,86 50,88 Q 20,86 16,66 Z'
polygon 6,60 0,74 18,70
polygon 94,60 100,74 82,70
stroke none
fill #ffffff40
rectangle 47,16 49,82
MVG
}

recipe_lantern() {
    picture "$1" "$2" "$3" 13 <<'MVG'
stroke #3a2a10
stroke-width 2
fill none
path 'M 36,14 Q 50,-2 64,14'
fill #b08a30
polygon 26,22 74,22 64,12 36,12
rectangle 28,84 72,94
fill #f8d860
rectangle 30,24 70,82
fill #fff4b0
ellipse 50,56 10,16 0,360
fill #b08a30
rectangle 30,22 70,26
rectangle 30,80 70,84
rectangle 30,24 34,82
rectangle 66,24 70,82
rectangle 48,24 52,82
MVG
}

recipe_bucket() {
    picture "$1" "$2" "$3" 14 <<'MVG'
fill #00000030
ellipse 50,94 42,6 0,360
stroke #3a2410
stroke-width 2
fill #8a5a2a
polygon 14,24 86,24 78,96 22,96
fill #4a2e14
ellipse 50,24 36,8 0,360
fill #7a7a80
polygon 16,40 84,40 83,46 17,46
polygon 20,78 80,78 79,84 21,84
stroke #a08050
stroke-width 3
fill none
path 'M 16,26 Q 50,-10 84,26'
stroke #5a3a1a
stroke-width 1
line 38,30 34,94
line 62,30 66,94
MVG
}

recipe_compass() {
    picture "$1" "$2" "$3" 15 <<'MVG'
stroke #6a5010
stroke-width 3
fill #c8a040
circle 50,52 50,8
fill #f4f0e0
circle 50,52 50,16
stroke #8a8070
stroke-width 1
line 50,18 50,24
line 50,80 50,86
line 16,52 22,52
line 78,52 84,52
stroke none
fill #c02820
polygon 50,22 56,52 44,52
fill #303030
polygon 50,82 56,52 44,52
fill #c8a040
circle 50,52 50,56
circle 50,6 50,12
MVG
}

recipe_gull() {
    picture "$1" "$2" "$3" 16 <<'MVG'
stroke #707070
stroke-width 2
fill #f4f4f4
ellipse 44,58 30,18 0,360
circle 76,42 76,30
fill #a8b0b8
path 'M 20,54 Q 44,30 66,50 Q 44,60 20,54 Z'
fill #303030
path 'M 4,58 L 16,52 L 16,64 Z'
stroke none
fill #f0a020
polygon 86,40 100,44 86,47
fill #1a1a1a
circle 80,38 80,40
stroke #e0a020
stroke-width 3
line 40,74 36,96
line 52,74 54,96
MVG
}

recipe_key() {
    picture "$1" "$2" "$3" 17 <<'MVG'
stroke #6a4a10
stroke-width 3
fill #e0b030
ellipse 18,50 16,38 0,360
fill none
ellipse 18,50 7,18 0,360
fill #e0b030
rectangle 32,42 96,58
rectangle 72,58 78,92
rectangle 84,58 92,84
MVG
}

recipe_coin() {
    picture "$1" "$2" "$3" 18 <<'MVG'
stroke #8a6a10
stroke-width 4
fill #e8c848
circle 50,50 50,4
fill none
stroke #b09020
stroke-width 3
circle 50,50 50,18
stroke none
fill #b09020
polygon 50,30 58,50 50,70 42,50
fill #fff8d0
ellipse 34,30 10,6 0,360
MVG
}

recipe_chest() {
    picture "$1" "$2" "$3" 19 <<'MVG'
fill #00000038
ellipse 50,96 50,5 0,360
stroke #3a2008
stroke-width 2
fill #7a4a22
rectangle 4,40 96,96
fill #8a5a2a
path 'M 4,42 Q 4,8 50,8 Q 96,8 96,42 Z'
fill #6a6a70
rectangle 14,8 22,96
rectangle 78,8 86,96
rectangle 4,40 96,46
fill #c8a040
rectangle 42,48 58,66
fill #201008
rectangle 46,52 54,55
stroke none
fill #ffffff20
path 'M 8,34 Q 10,14 48,12 Q 20,18 8,34 Z'
MVG
}

# The chest with its lid thrown back: what shows once the coin has opened it.
recipe_chest_open() {
    picture "$1" "$2" "$3" 20 <<'MVG'
fill #00000038
ellipse 50,96 50,5 0,360
stroke #3a2008
stroke-width 2
fill #8a5a2a
path 'M 8,40 L 14,4 L 86,4 L 92,40 Z'
fill #6a6a70
rectangle 18,4 26,40
rectangle 74,4 82,40
fill #2a160a
rectangle 4,40 96,62
fill #7a4a22
rectangle 4,58 96,96
fill #6a6a70
rectangle 14,58 22,96
rectangle 78,58 86,96
MVG
}

recipe_bell() {
    picture "$1" "$2" "$3" 21 <<'MVG'
stroke #6a4a10
stroke-width 2
fill #c89a38
path 'M 30,22 Q 30,12 50,12 Q 70,12 70,22 L 76,70 Q 84,78 88,82 L 12,82 Q 16,78 24,70 Z'
fill #a07828
rectangle 10,80 90,88
fill #7a5a20
circle 50,92 50,98
stroke #8a6a3a
stroke-width 3
line 50,12 50,2
stroke none
fill #ffffff40
path 'M 34,24 Q 34,16 44,15 L 38,70 L 30,70 Z'
MVG
}

recipe_barrel() {
    picture "$1" "$2" "$3" 22 <<'MVG'
fill #00000038
ellipse 50,96 48,5 0,360
stroke #3a2410
stroke-width 2
fill #8a5a2e
path 'M 14,6 Q 4,50 14,94 L 86,94 Q 96,50 86,6 Z'
fill #6a4420
ellipse 50,6 36,6 0,360
fill #5a5a60
path 'M 10,22 L 90,22 L 91,28 L 9,28 Z'
path 'M 8,70 L 92,70 L 91,76 L 9,76 Z'
stroke #5a3a1a
stroke-width 1
fill none
path 'M 32,8 Q 26,50 32,92'
path 'M 50,8 L 50,92'
path 'M 68,8 Q 74,50 68,92'
MVG
}

recipe_crate() {
    picture "$1" "$2" "$3" 23 <<'MVG'
fill #00000038
rectangle 4,94 98,99
stroke #4a3018
stroke-width 2
fill #b08050
rectangle 2,2 96,94
fill #9a6a3a
rectangle 2,2 96,14
rectangle 2,82 96,94
rectangle 2,2 14,94
rectangle 84,2 96,94
fill none
stroke #6a4a28
stroke-width 5
line 14,14 84,82
stroke #3a2410
stroke-width 1
line 14,36 84,36
line 14,60 84,60
MVG
}

recipe_sack() {
    picture "$1" "$2" "$3" 24 <<'MVG'
fill #00000030
ellipse 50,94 46,6 0,360
stroke #6a5a38
stroke-width 2
fill #c8b080
path 'M 10,94 Q 2,50 22,30 L 34,14 Q 50,4 66,14 L 78,30 Q 98,50 90,94 Z'
fill #a89060
path 'M 34,14 Q 50,24 66,14 L 62,8 Q 50,14 38,8 Z'
stroke #8a7a50
stroke-width 1
fill none
path 'M 30,40 Q 36,70 28,90'
path 'M 66,44 Q 62,70 70,90'
MVG
}

recipe_sailcloth() {
    picture "$1" "$2" "$3" 25 <<'MVG'
fill #00000030
ellipse 50,92 50,8 0,360
stroke #b0a890
stroke-width 2
fill #ece4cc
path 'M 2,90 Q 10,30 40,26 Q 60,8 80,30 Q 100,40 98,90 Z'
fill #d8d0b4
path 'M 30,90 Q 36,50 56,40 Q 46,70 50,90 Z'
path 'M 70,90 Q 72,60 86,50 Q 84,74 90,90 Z'
MVG
}

recipe_net() {
    picture "$1" "$2" "$3" 26 <<'MVG'
stroke #5a4a2a
stroke-width 2
fill none
path 'M 0,6 Q 50,0 100,6'
path 'M 0,6 Q 6,60 20,96'
path 'M 100,6 Q 94,60 80,96'
path 'M 20,96 Q 50,88 80,96'
path 'M 4,30 Q 50,22 96,30'
path 'M 8,54 Q 50,46 92,54'
path 'M 14,76 Q 50,68 86,76'
path 'M 20,4 Q 24,50 34,94'
path 'M 40,2 Q 42,50 48,92'
path 'M 60,2 Q 58,50 54,92'
path 'M 80,4 Q 76,50 68,94'
fill #d8c080
circle 20,6 20,9
circle 50,3 50,6
circle 80,6 80,9
MVG
}

# ---- The gangway: a ship's deck by its gangway on a bright afternoon ----

recipe_deck() {
    boards 412 768 1024 150 104 62 21 >"$work/boards.mvg"
    grain 1024 356 9 "$work/grain.png"
    painting "$1" "$2" "$3" 4 '#9a6a3e' \
        \( -size 1024x300 gradient:'#7ab4e0'-'#f2e2c0' \) -geometry +0+0 -composite \
        \( -size 1024x112 gradient:'#4a8ab8'-'#2c5e88' \) -geometry +0+300 -composite \
        -fill '#ffffffb0' -draw 'ellipse 180,80 90,22 0,360 ellipse 260,70 70,26 0,360 ellipse 620,120 110,20 0,360 ellipse 700,108 60,22 0,360' \
        -fill '#6a7c90' -draw 'polygon 0,300 40,270 90,282 130,250 170,262 230,240 280,268 330,258 380,300' \
        -fill '#8a9aa8' -draw 'rectangle 60,262 80,300 rectangle 150,244 168,300 rectangle 240,250 262,300' \
        -blur 0x1.2 \
        -draw "$(cat "$work/boards.mvg")" \
        "$work/grain.png" -geometry +0+412 -compose Overlay -composite -compose Over \
        -fill '#5a3a20' -draw 'rectangle 0,296 1023,312' -fill '#7a5230' -draw 'rectangle 0,296 1023,302' \
        -fill '#5a3a20' -draw "$(awk 'BEGIN { for (x = 20; x < 1024; x += 56) printf "rectangle %d,312 %d,408\n", x, x + 10 }')" \
        -fill '#4a2e18' -draw 'rectangle 0,404 1023,416' \
        -fill '#5e3e22' -draw 'rectangle 846,0 878,480' -fill '#7a5432' -draw 'rectangle 850,0 858,480' \
        -fill '#00000040' -draw 'ellipse 862,482 40,8 0,360' \
        -stroke '#3a2a1a' -strokewidth 2 -fill none \
        -draw 'line 862,40 560,300 line 862,40 1023,250 line 862,140 660,300' -stroke none \
        -fill '#6a4a2a' -draw 'polygon 180,768 260,600 330,600 290,768' \
        -fill '#8a6a44' -draw 'polygon 196,768 266,612 318,612 282,768' \
        -stroke '#5a3a1a' -strokewidth 2 -draw 'line 232,700 300,700 line 250,650 306,650' -stroke none
}

# ---- The hold: below deck, lit by a hatch and a lamp ----

recipe_hold() {
    boards 560 768 1024 112 78 46 31 >"$work/floor.mvg"
    grain 1024 208 33 "$work/grain.png"
    # The hull's side: vertical boards, darker towards the floor.
    walls=$(awk 'BEGIN { srand(32); for (x = 0; x < 1024;) { w = 60 + int(rand() * 30); v = int(rand() * 20) - 10;
        printf "fill rgb(%d,%d,%d) rectangle %d,60 %d,560\n", 92 + v, 62 + v, 36 + v, x, x + w
        printf "fill rgb(40,26,14) rectangle %d,60 %d,560\n", x + w - 2, x + w; x += w } }')
    painting "$1" "$2" "$3" 34 '#2a1c10' \
        -draw "$walls" \
        \( -size 1024x500 gradient:'#00000000'-'#000000a0' \) -geometry +0+60 -composite \
        -draw "$(cat "$work/floor.mvg")" \
        "$work/grain.png" -geometry +0+560 -compose Overlay -composite -compose Over \
        -fill '#3a2614' -draw 'rectangle 0,0 1023,60' \
        -fill '#241608' -draw 'rectangle 0,60 1023,84 rectangle 330,0 360,560 rectangle 700,0 730,560' \
        -fill '#4a3018' -draw 'rectangle 0,60 1023,66 rectangle 334,0 340,560 rectangle 704,0 710,560' \
        \( -size 1024x768 xc:none -fill '#fff0c060' -draw 'polygon 430,60 580,60 700,768 330,768' -blur 0x24 \) \
        -compose Screen -composite -compose Over \
        \( -size 1024x768 xc:none -fill '#ffd08050' -draw 'circle 980,170 980,330' -blur 0x40 \) \
        -compose Screen -composite -compose Over
}

recipe_hatch() {
    picture "$1" "$2" "$3" 41 <<'MVG'
stroke #1a1008
stroke-width 2
fill #fff4d0
rectangle 6,10 94,90
fill #6a4a28
rectangle 0,0 100,10
rectangle 0,90 100,100
rectangle 0,0 6,100
rectangle 94,0 100,100
fill none
stroke #4a3018
stroke-width 4
line 36,10 36,90
line 64,10 64,90
MVG
}

recipe_hammock() {
    picture "$1" "$2" "$3" 42 <<'MVG'
stroke #8a7a58
stroke-width 2
fill none
line 0,4 16,40
line 100,4 84,40
stroke #7a6a48
fill #d8c8a0
path 'M 14,40 Q 50,110 86,40 Q 50,70 14,40 Z'
stroke #a89870
stroke-width 1
path 'M 26,52 Q 50,82 74,52'
path 'M 36,48 Q 50,64 64,48'
MVG
}

recipe_oillamp() {
    picture "$1" "$2" "$3" 43 <<'MVG'
stroke #3a2a10
stroke-width 2
line 50,0 50,12
fill #8a6a30
polygon 30,12 70,12 62,24 38,24
fill #ffe8a0
ellipse 50,50 22,26 0,360
fill #fff8e0
ellipse 50,54 8,12 0,360
fill #8a6a30
rectangle 30,76 70,90
MVG
}

# Links dark inside, so that a click on the chain's middle finds it.
recipe_chain() {
    picture "$1" "$2" "$3" 44 <<'MVG'
stroke #404448
stroke-width 8
fill #202226
ellipse 8,50 7,30 0,360
ellipse 22,50 10,14 0,360
ellipse 36,50 7,30 0,360
ellipse 50,50 10,14 0,360
ellipse 64,50 7,30 0,360
ellipse 78,50 10,14 0,360
ellipse 92,50 7,30 0,360
stroke #a0a4a8
stroke-width 3
ellipse 22,50 10,14 0,360
ellipse 50,50 10,14 0,360
ellipse 78,50 10,14 0,360
MVG
}

recipe_cask() {
    picture "$1" "$2" "$3" 45 <<'MVG'
fill #00000038
ellipse 50,96 46,4 0,360
stroke #2a1808
stroke-width 2
fill #6e4424
path 'M 16,4 Q 6,50 16,96 L 84,96 Q 94,50 84,4 Z'
fill #4a2c14
ellipse 50,5 34,4 0,360
fill #3a3a40
path 'M 12,18 L 88,18 L 89,24 L 11,24 Z'
path 'M 10,76 L 90,76 L 89,82 L 11,82 Z'
fill #c8a060
circle 50,50 50,56
fill #2a1808
circle 50,50 50,53
MVG
}

recipe_rat() {
    picture "$1" "$2" "$3" 46 <<'MVG'
stroke #4a4040
stroke-width 2
fill none
path 'M 10,70 Q 0,40 12,20'
fill #6a6060
ellipse 44,64 30,24 0,360
ellipse 78,56 16,14 0,360
fill #e8a0a0
circle 74,38 74,46
fill #1a1a1a
circle 86,52 86,55
circle 96,60 96,62
MVG
}

recipe_cheese() {
    picture "$1" "$2" "$3" 47 <<'MVG'
fill #00000030
ellipse 50,94 46,5 0,360
stroke #a07810
stroke-width 2
fill #f0c848
polygon 4,90 96,90 96,46 4,74
fill #f8da70
polygon 4,74 96,46 70,24
fill #d0a030
circle 30,78 30,84
circle 62,70 62,75
circle 80,80 80,86
MVG
}

recipe_spyglass() {
    picture "$1" "$2" "$3" 48 <<'MVG'
stroke #5a4010
stroke-width 2
fill #c8a040
polygon 2,30 40,24 40,76 2,70
fill #a07828
rectangle 40,26 70,74
fill #c8a040
rectangle 70,32 98,68
fill #6080c0
ellipse 98,50 2,16 0,360
MVG
}

recipe_crowbar() {
    picture "$1" "$2" "$3" 49 <<'MVG'
stroke #501810
stroke-width 2
fill #a03020
path 'M 0,40 Q 4,10 14,20 L 10,40 L 96,40 L 100,60 L 6,60 Z'
stroke none
fill #ffffff40
rectangle 14,42 94,46
MVG
}

recipe_logbook() {
    picture "$1" "$2" "$3" 50 <<'MVG'
fill #00000038
polygon 8,96 100,92 96,100 6,100
stroke #1a2a50
stroke-width 2
fill #2a4a8a
rectangle 6,6 92,90
fill #f4ecd8
rectangle 90,10 98,92
fill #d8b040
rectangle 30,30 70,40
rectangle 30,48 62,54
MVG
}

# The crate nailed shut, and the same crate open (its lid gone) under it.
recipe_crate_nailed() {
    picture "$1" "$2" "$3" 51 <<'MVG'
fill #00000038
rectangle 4,94 98,99
stroke #4a3018
stroke-width 2
fill #8a6a3a
rectangle 2,20 98,96
fill #a07a48
rectangle 0,4 100,24
fill #6a4a28
rectangle 2,56 98,62
fill #303030
circle 8,14 8,16
circle 92,14 92,16
circle 50,14 50,16
circle 8,60 8,62
circle 92,60 92,62
MVG
}

recipe_crate_open() {
    picture "$1" "$2" "$3" 52 <<'MVG'
fill #00000038
rectangle 4,94 98,99
stroke #4a3018
stroke-width 2
fill #1e140a
rectangle 2,20 98,44
fill #8a6a3a
rectangle 2,40 98,96
fill #6a4a28
rectangle 2,56 98,62
MVG
}

# ---- The captain's cabin and the store room behind its door ----

recipe_cabin() {
    panels=$(awk 'BEGIN { for (x = 0; x < 1024; x += 128) {
        printf "fill rgb(110,66,34) rectangle %d,90 %d,600\n", x + 10, x + 118
        printf "fill rgb(92,54,28) rectangle %d,110 %d,330\n", x + 24, x + 104
        printf "fill rgb(92,54,28) rectangle %d,360 %d,580\n", x + 24, x + 104 } }')
    boards 600 768 1024 120 74 40 41 >"$work/floor.mvg"
    grain 1024 168 42 "$work/grain.png"
    painting "$1" "$2" "$3" 44 '#5a3418' \
        -draw "$panels" \
        -draw "$(cat "$work/floor.mvg")" \
        "$work/grain.png" -geometry +0+600 -compose Overlay -composite -compose Over \
        -fill '#3a2010' -draw 'rectangle 0,0 1023,90 rectangle 0,596 1023,606' \
        -fill '#1a2848' -draw 'roundrectangle 640,60 940,260 20,20' \
        -fill '#5a3418' -draw 'rectangle 786,60 794,260 rectangle 640,156 940,164' \
        -stroke '#2a1408' -strokewidth 6 -fill none -draw 'roundrectangle 640,60 940,260 20,20' -stroke none \
        -fill '#6a4020' -draw 'rectangle 240,380 620,400' -fill '#4a2a14' -draw 'rectangle 250,400 270,590 rectangle 590,400 610,590' \
        -fill '#00000050' -draw 'ellipse 430,596 200,10 0,360' \
        -fill '#7a2a24' -draw 'ellipse 600,690 300,50 0,360' -fill '#a8863a' -draw 'ellipse 600,690 270,40 0,360' \
        -fill '#7a2a24' -draw 'ellipse 600,690 250,34 0,360' \
        -fill '#3a2010' -draw 'rectangle 40,110 170,590' -fill '#2a160a' -draw 'rectangle 50,120 160,580' \
        -fill '#5a3418' -draw 'rectangle 50,220 160,228 rectangle 50,340 160,348 rectangle 50,460 160,468' \
        -draw "$(awk 'BEGIN { srand(45); for (s = 0; s < 4; ++s) { y = 120 + s * 120; for (x = 54; x < 150;) { w = 8 + int(rand() * 8); h = 60 + int(rand() * 30);
            printf "fill rgb(%d,%d,%d) rectangle %d,%d %d,%d\n", 80 + int(rand() * 120), 40 + int(rand() * 60), 30 + int(rand() * 50), x, y + 98 - h, x + w, y + 98; x += w + 2 } } }')" \
        -fill '#4a2a14' -draw "path 'M 470,470 L 560,470 L 556,600 L 548,600 L 546,520 L 484,520 L 482,600 L 474,600 Z'" \
        -draw 'rectangle 476,420 488,470' \
        \( -size 1024x768 xc:none -fill '#ffc87060' -draw 'circle 793,470 793,700' -blur 0x60 \) \
        -compose Screen -composite -compose Over \
        \( -size 1024x768 xc:none -fill '#a0b8ff30' -draw 'polygon 640,260 940,260 1023,600 560,600' -blur 0x30 \) \
        -compose Screen -composite -compose Over
}

recipe_storeroom() {
    boards 520 768 1024 96 80 58 51 >"$work/floor.mvg"
    grain 1024 248 52 "$work/grain.png"
    walls=$(awk 'BEGIN { srand(53); for (x = 0; x < 1024;) { w = 50 + int(rand() * 30); v = int(rand() * 16) - 8;
        printf "fill rgb(%d,%d,%d) rectangle %d,0 %d,520\n", 70 + v, 62 + v, 54 + v, x, x + w
        printf "fill rgb(30,26,22) rectangle %d,0 %d,520\n", x + w - 2, x + w; x += w } }')
    painting "$1" "$2" "$3" 54 '#26303a' \
        -draw "$walls" \
        -draw "$(cat "$work/floor.mvg")" \
        "$work/grain.png" -geometry +0+520 -compose Overlay -composite -compose Over \
        -fill '#2a2420' -draw 'rectangle 0,100 1023,116 rectangle 0,300 1023,316' \
        \( -size 1024x768 xc:none -fill '#ffe0a060' -draw 'circle 700,230 700,420' -blur 0x50 \) \
        -compose Screen -composite -compose Over
}

recipe_sunlight() {
    convert -size "$2x$3" xc:none -fill '#fff0b0a0' -draw "roundrectangle 0,0 $(($2 - 1)),$(($3 - 1)) 20,20" \
        -fill '#ffffff' -draw "circle $(($2 / 3)),$(($3 / 3)) $(($2 / 3)),$(($3 / 3 - 24))" -depth 8 "$1"
}

recipe_moonlight() {
    stars=$(awk -v w="$2" -v h="$3" 'BEGIN { srand(61); for (i = 0; i < 30; ++i) { x = int(rand() * w); y = int(rand() * h);
        printf "circle %d,%d %d,%d\n", x, y, x, y + 1 } }')
    convert -size "$2x$3" xc:none -fill '#203060' -draw "roundrectangle 0,0 $(($2 - 1)),$(($3 - 1)) 20,20" \
        -fill '#e8eef8' -draw "$stars" -fill '#fff8e0' -draw "circle $(($2 * 2 / 3)),$(($3 / 3)) $(($2 * 2 / 3)),$(($3 / 3 - 22))" \
        -fill '#ffffff30' -draw "rectangle 0,$(($3 - 30)) $(($2 - 1)),$(($3 - 1))" -depth 8 "$1"
}

recipe_map() {
    picture "$1" "$2" "$3" 62 <<'MVG'
fill #00000030
polygon 6,96 100,92 100,100 4,100
stroke #8a7040
stroke-width 2
fill #e8dcb0
path 'M 4,8 L 96,4 L 98,92 L 2,96 Z'
stroke #3a6a9a
stroke-width 3
fill none
path 'M 10,60 Q 30,40 50,56 Q 70,70 90,44'
stroke #6a8a4a
fill #a8c080
path 'M 20,20 Q 40,10 50,30 Q 40,44 24,38 Z'
stroke #c02020
stroke-width 3
line 66,70 76,80
line 76,70 66,80
MVG
}

recipe_quill() {
    picture "$1" "$2" "$3" 63 <<'MVG'
stroke #a0a090
stroke-width 2
fill #f8f8f0
path 'M 60,2 Q 90,20 56,70 L 48,70 Q 40,30 60,2 Z'
stroke #707060
line 58,8 50,90
fill #202020
stroke none
rectangle 28,80 72,100
fill #404040
ellipse 50,80 22,4 0,360
MVG
}

recipe_bottle() {
    picture "$1" "$2" "$3" 64 <<'MVG'
fill #00000030
ellipse 50,97 40,3 0,360
stroke #1a4020
stroke-width 2
fill #2a7040
path 'M 40,4 L 60,4 L 60,30 Q 90,40 88,60 L 88,96 L 12,96 L 12,60 Q 10,40 40,30 Z'
fill #8a5a2a
rectangle 40,0 60,8
fill #f0e8c8
rectangle 18,56 82,80
stroke none
fill #ffffff50
rectangle 20,36 26,92
MVG
}

recipe_candle() {
    picture "$1" "$2" "$3" 65 <<'MVG'
fill #ffd06060
ellipse 50,14 40,16 0,360
fill #ffe070
ellipse 50,16 10,16 0,360
fill #fff8d0
ellipse 50,20 4,8 0,360
stroke #d0c0a0
stroke-width 2
fill #f4e8c0
rectangle 30,30 70,88
fill #b08030
ellipse 50,92 46,8 0,360
MVG
}

recipe_hat() {
    picture "$1" "$2" "$3" 66 <<'MVG'
fill #00000038
ellipse 50,88 48,10 0,360
stroke #101010
stroke-width 2
fill #282828
path 'M 2,74 Q 20,40 50,20 Q 80,40 98,74 Q 50,92 2,74 Z'
stroke #d8b040
fill none
path 'M 4,74 Q 50,90 96,74'
MVG
}

# A keyring on a round leather fob: a bare ring would let a click on its middle through.
recipe_keyring() {
    picture "$1" "$2" "$3" 67 <<'MVG'
fill #6a4020
circle 40,40 40,16
stroke #8a7020
stroke-width 6
fill none
circle 40,40 40,12
stroke #6a5010
stroke-width 2
fill #c0a040
rectangle 56,52 92,60
rectangle 84,60 90,72
rectangle 40,60 48,96
rectangle 48,84 58,90
MVG
}

recipe_medal() {
    picture "$1" "$2" "$3" 68 <<'MVG'
fill #c02828
polygon 30,0 50,0 54,40 40,40
fill #2040a0
polygon 50,0 70,0 60,40 46,40
stroke #8a6a10
stroke-width 3
fill #e0b030
circle 50,66 50,36
fill #f8d860
polygon 50,44 56,60 72,60 60,70 64,86 50,76 36,86 40,70 28,60 44,60
MVG
}

recipe_door() {
    picture "$1" "$2" "$3" 69 <<'MVG'
stroke #1a0e06
stroke-width 2
fill #4a2a14
rectangle 0,0 100,100
fill #5e3a1e
rectangle 12,6 88,46
rectangle 12,52 88,96
fill #d8b040
circle 80,52 80,56
MVG
}

recipe_sea_chest() {
    picture "$1" "$2" "$3" 70 <<'MVG'
fill #00000038
ellipse 50,96 50,5 0,360
stroke #2a1808
stroke-width 2
fill #5a3a20
rectangle 4,36 96,96
fill #6a4428
path 'M 4,38 Q 4,6 50,6 Q 96,6 96,38 Z'
fill #3a4a5a
rectangle 4,36 96,42
rectangle 30,6 36,96
rectangle 64,6 70,96
fill #c8a040
rectangle 42,44 58,62
fill #1a1008
circle 50,52 50,55
MVG
}

recipe_back() {
    picture "$1" "$2" "$3" 71 <<'MVG'
stroke #2a1808
stroke-width 2
fill #c8a060
path 'M 4,50 L 40,14 L 40,34 L 96,34 L 96,66 L 40,66 L 40,86 Z'
MVG
}

# ---- Spot the difference: a garden painted twice ----

recipe_garden() {
    flowers=$(awk 'BEGIN { srand(81); for (i = 0; i < 40; ++i) { x = 10 + int(rand() * 420); y = 400 + int(rand() * 90);
        printf "fill rgb(%d,%d,%d) circle %d,%d %d,%d\n", 200 + int(rand() * 55), 60 + int(rand() * 120), 80 + int(rand() * 100), x, y, x, y + 4 } }')
    convert -size "$2x$3" gradient:'#9ad0f0'-'#e8f4f8' \
        -fill '#5a9a4a' -draw 'rectangle 0,300 439,499' \
        -fill '#4a8a3a' -draw "path 'M 0,310 Q 120,280 240,300 Q 340,316 440,296 L 440,340 L 0,340 Z'" \
        -fill '#ffffffc0' -draw 'ellipse 90,60 60,16 0,360 ellipse 330,90 50,14 0,360' \
        -fill '#6a4a2a' -draw 'rectangle 352,160 370,310' \
        -fill '#3a7a3a' -draw 'circle 360,140 360,80 circle 320,170 320,130 circle 400,170 400,130' \
        -fill '#e8e0c8' -draw 'rectangle 0,330 439,336' \
        -fill '#e8e0c8' -draw "$(awk 'BEGIN { for (x = 6; x < 440; x += 24) printf "rectangle %d,300 %d,372\n", x, x + 8 }')" \
        -draw "$flowers" \
        -fill '#8a7a5a' -draw "path 'M 180,499 Q 200,420 230,372 L 260,372 Q 250,430 280,499 Z'" \
        -seed 82 -attenuate 0.3 +noise Gaussian -depth 8 "$1"
}

recipe_house() {
    picture "$1" "$2" "$3" 83 <<'MVG'
stroke #5a3a20
stroke-width 2
fill #c88a5a
rectangle 8,40 92,100
fill #a03a2a
polygon 0,44 50,2 100,44
fill #f0e8c0
rectangle 20,56 40,76
rectangle 60,56 80,76
fill #6a4020
rectangle 42,72 58,100
MVG
}

recipe_lamp_yellow() {
    lamp "$1" "$2" "$3" '#f8e070'
}
recipe_lamp_red() {
    lamp "$1" "$2" "$3" '#f07060'
}
lamp() {
    sed "s/GLASS/$4/" <<'MVG' | picture "$1" "$2" "$3" 84
fill #303030
rectangle 44,40 56,100
fill #202020
polygon 26,14 74,14 64,4 36,4
fill GLASS
polygon 30,14 70,14 64,42 36,42
fill #202020
rectangle 32,40 68,46
MVG
}

recipe_cat_black() {
    cat_picture "$1" "$2" "$3" '#202020' '#f0d040'
}
recipe_cat_white() {
    cat_picture "$1" "$2" "$3" '#f4f4f4' '#40a0e0'
}
cat_picture() {
    sed "s/FUR/$4/; s/EYES/$5/" <<'MVG' | picture "$1" "$2" "$3" 85
fill #00000030
ellipse 50,96 46,4 0,360
stroke #707070
stroke-width 1
fill FUR
ellipse 44,70 34,26 0,360
circle 78,40 78,18
polygon 66,28 68,6 80,22
polygon 90,28 92,6 80,22
path 'M 10,70 Q 0,40 14,30 Q 10,50 18,62 Z'
fill EYES
circle 74,38 74,41
circle 86,38 86,41
MVG
}

recipe_flower() {
    picture "$1" "$2" "$3" 86 <<'MVG'
stroke #2a6a2a
stroke-width 5
line 50,50 50,100
stroke none
fill #d040a0
circle 50,22 50,4
circle 28,38 28,20
circle 72,38 72,20
circle 36,62 36,44
circle 64,62 64,44
fill #f8d040
circle 50,42 50,32
MVG
}

# ---- The jigsaw: the captain's chart, torn into four ----

# The whole chart (400 x 300), drawn once into $work/chart.png.
chart() {
    [ -f "$work/chart.png" ] && return
    convert -size 400x300 xc:'#e8d8a8' -seed 91 -attenuate 0.5 +noise Gaussian -blur 0x1 \
        \( -size 400x300 radial-gradient:'#00000000'-'#6a4a2060' \) -composite \
        -fill '#9ac0d060' -draw 'rectangle 0,0 399,299' \
        -stroke '#6a5030' -strokewidth 2 -fill '#b8c890' \
        -draw "path 'M 20,200 Q 60,150 110,170 Q 150,120 200,160 Q 220,220 160,260 Q 90,280 40,250 Z'" \
        -draw "path 'M 260,40 Q 320,20 360,60 Q 380,110 330,120 Q 280,110 260,40 Z'" \
        -stroke none -fill '#7a9a60' -draw 'circle 110,210 110,196 circle 320,70 320,60' \
        -stroke '#a02020' -strokewidth 2 -fill none -draw "path 'M 150,200 Q 230,140 300,90'" \
        -draw 'line 140,196 150,206 line 150,196 140,206' \
        -stroke '#3a2a18' -strokewidth 1 -fill '#d8c898' -draw 'circle 330,230 330,190' \
        -fill '#3a2a18' -draw 'polygon 330,190 336,230 330,270 324,230 polygon 290,230 330,224 370,230 330,236' \
        -fill '#c02020' -draw 'polygon 330,190 336,230 324,230' \
        -fill '#5a3a20' -draw 'polygon 210,110 250,110 244,120 216,120' -fill '#f4ecd8' -draw 'polygon 228,80 228,108 246,104' \
        -stroke '#3a6a9a' -strokewidth 2 -fill none -draw "path 'M 40,60 q 10,-8 20,0 t 20,0 t 20,0' path 'M 150,40 q 10,-8 20,0 t 20,0'" \
        -stroke '#5a3a20' -strokewidth 6 -draw 'rectangle 3,3 396,296' \
        -depth 8 "$work/chart.png"
}
chart_piece() {
    chart
    convert "$work/chart.png" -crop "$2x$3+$4+$5" +repage -depth 8 "$1"
}
recipe_piece01() { chart_piece "$1" "$2" "$3" 0 0; }
recipe_piece02() { chart_piece "$1" "$2" "$3" 200 0; }
recipe_piece03() { chart_piece "$1" "$2" "$3" 0 150; }
recipe_piece04() { chart_piece "$1" "$2" "$3" 200 150; }

recipe_jigsaw_table() {
    boards 0 768 1024 104 70 42 92 >"$work/table.mvg"
    grain 1024 768 93 "$work/grain.png"
    painting "$1" "$2" "$3" 94 '#6a4a2a' -draw "$(cat "$work/table.mvg")" \
        "$work/grain.png" -compose Overlay -composite -compose Over
}

recipe_chart_frame() {
    convert -size "$2x$3" xc:none -fill '#00000060' -draw "rectangle 6,6 $(($2 - 1)),$(($3 - 1))" \
        -fill '#3a2410' -draw "rectangle 0,0 $(($2 - 7)),$(($3 - 7))" \
        -fill '#2a1a0c' -draw "rectangle 10,10 $(($2 - 17)),$(($3 - 17))" \
        -fill '#5a4030' -draw "rectangle 10,10 $(($2 - 17)),12" -depth 8 "$1"
}

# ---- Key and lock: three doors with their locks, three keys unlike each other ----

recipe_lock_wall() {
    stones=$(awk 'BEGIN { srand(101); for (y = 0; y < 768; y += 48) { off = (y / 48) % 2 ? 40 : 0;
        for (x = -off; x < 1024; x += 80) { v = int(rand() * 30) - 15;
            printf "fill rgb(%d,%d,%d) roundrectangle %d,%d %d,%d 6,6\n", 96 + v, 92 + v, 86 + v, x + 2, y + 2, x + 78, y + 46 } } }')
    painting "$1" "$2" "$3" 102 '#3a3634' -draw "$stones" -blur 0x0.8 \
        \( -size 1024x768 xc:none -fill '#ffd08040' -draw 'circle 120,380 120,700' -blur 0x60 \) \
        -compose Screen -composite -compose Over
}

door_picture() {
    sed "s/SIGN/$4/" <<'MVG' | picture "$1" "$2" "$3" 103
stroke #1a0e06
stroke-width 2
fill #3a2410
rectangle 0,0 100,100
fill #7a4a22
rectangle 6,4 94,100
fill #6a3e1c
rectangle 14,8 86,46
rectangle 14,52 86,96
stroke #4a2a10
stroke-width 1
line 30,8 30,96
line 50,8 50,96
line 70,8 70,96
stroke #d8b860
stroke-width 3
fill none
SIGN
MVG
}
recipe_door_anchor() {
    door_picture "$1" "$2" "$3" "path 'M 50,16 L 50,38 M 40,20 L 60,20 M 38,30 Q 50,44 62,30'"
}
recipe_door_star() {
    door_picture "$1" "$2" "$3" "polygon 50,14 54,24 64,24 56,30 59,40 50,34 41,40 44,30 36,24 46,24"
}
recipe_door_fish() {
    door_picture "$1" "$2" "$3" "path 'M 36,28 Q 50,16 62,28 Q 50,40 36,28 Z M 62,28 L 70,22 L 70,34 Z'"
}

# The lock beside a door: an iron plate with a keyhole, the target for a key.
recipe_lockplate() {
    picture "$1" "$2" "$3" 104 <<'MVG'
fill #00000050
roundrectangle 8,8 100,100 12,12
stroke #101010
stroke-width 3
fill #4a4a50
roundrectangle 2,2 92,92 12,12
fill #6a6a72
roundrectangle 8,8 86,86 8,8
fill #101010
circle 47,38 47,50
polygon 40,44 54,44 58,76 36,76
fill #c0c0c8
circle 14,14 14,17
circle 80,14 80,17
circle 14,80 14,83
circle 80,80 80,83
MVG
}

key_picture() {
    sed "s/BOW/$4/" <<'MVG' | picture "$1" "$2" "$3" 105
fill #00000038
rectangle 30,58 98,66
stroke #6a4a10
stroke-width 3
fill #d8b040
BOW
rectangle 34,42 96,58
rectangle 80,58 86,88
rectangle 90,58 96,80
MVG
}
recipe_key_round() {
    key_picture "$1" "$2" "$3" "circle 18,50 18,16 fill #6a5020 circle 18,50 18,40 fill #d8b040"
}
recipe_key_square() {
    key_picture "$1" "$2" "$3" "rectangle 2,20 34,80 fill #6a5020 rectangle 12,40 24,60 fill #d8b040"
}
recipe_key_clover() {
    key_picture "$1" "$2" "$3" "circle 18,30 18,16 circle 18,70 18,56 circle 6,50 6,36 circle 30,50 30,36"
}

recipe_glow() {
    convert -size "$2x$3" xc:none -fill '#f8e07090' -draw "ellipse $(($2 / 2)),$(($3 / 2)) $(($2 / 2 - 6)),$(($3 / 2 - 6)) 0,360" \
        -blur 0x6 -depth 8 "$1"
}

# ---- Pairs: cards on a card table ----

recipe_card_table() {
    painting "$1" "$2" "$3" 112 '#1e5a36' \
        -fill '#236640' -draw "ellipse $(($2 / 2)),$(($3 / 2)) 420,300 0,360" \
        -fill '#287046' -draw "ellipse $(($2 / 2)),$(($3 / 2)) 300,210 0,360" -blur 0x30 \
        -fill '#5a3418' -draw "rectangle 0,0 $(($2 - 1)),24 rectangle 0,$(($3 - 25)) $(($2 - 1)),$(($3 - 1))"
}

card_picture() {
    sed "s/FACE/$4/" <<'MVG' | picture "$1" "$2" "$3" 111
fill #00000040
roundrectangle 6,4 100,100 10,10
stroke #8a7a50
stroke-width 2
fill #f8f0dc
roundrectangle 2,2 94,96 10,10
FACE
MVG
}
recipe_card_star() {
    card_picture "$1" "$2" "$3" "fill #e8b820 stroke #8a6a10 polygon 48,18 56,40 80,40 61,54 68,78 48,64 28,78 35,54 16,40 40,40"
}
recipe_card_moon() {
    card_picture "$1" "$2" "$3" "fill #8aa0d0 stroke #4a5a80 path 'M 56,18 Q 24,30 30,58 Q 38,82 66,78 Q 40,64 44,44 Q 46,28 56,18 Z'"
}
recipe_card_sun() {
    card_picture "$1" "$2" "$3" "fill #f08020 stroke #a04810 circle 48,50 48,34 polygon 48,10 52,20 44,20 polygon 48,90 52,80 44,80 polygon 10,50 20,46 20,54 polygon 86,50 76,46 76,54"
}
recipe_card_back() {
    card_picture "$1" "$2" "$3" "fill #2a4a8a roundrectangle 10,10 86,88 6,6 stroke #d8b860 fill none roundrectangle 16,16 80,82 4,4 line 16,16 80,82 line 80,16 16,82"
}

# The wall the two garden paintings hang on, with their gilt frames.
recipe_gallery() {
    stripes=$(awk 'BEGIN { for (x = 0; x < 1024; x += 32) printf "fill rgb(86,52,60) rectangle %d,0 %d,767\n", x, x + 14 }')
    painting "$1" "$2" "$3" 121 '#6a4048' -draw "$stripes" \
        -fill '#2a1a10' -draw 'rectangle 0,680 1023,767' \
        -fill '#00000060' -draw 'rectangle 34,134 494,654 rectangle 538,134 998,654' \
        -fill '#b08a30' -draw 'rectangle 24,124 488,648 rectangle 528,124 992,648' \
        -fill '#d8b860' -draw 'rectangle 30,130 482,642 rectangle 534,130 986,642'
}
