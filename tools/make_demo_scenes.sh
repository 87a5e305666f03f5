#!/bin/sh
# Writes the demo's scenes from their layer tables in demo/quillmere/scenes/ (run by hand; the results are
# committed):
#   make_demo_scenes.sh MKPSD
# The "picture" layers of a table are drawn first, each with the recipe its colour column names
# (tools/demo_scene_recipes.sh); mkpsd then writes the scene's split cache, its paintings as JPEGs (a
# layered PSD of painted layers would take megabytes). Beside a cache lie the pictures the game derives
# from layer names: key items, inventory icons, the hold's crate opening.
set -eu
mkpsd=$1
root=$(cd "$(dirname "$0")/.." && pwd)
assets=$root/demo/quillmere/assets
tables=$root/demo/quillmere/scenes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=demo_scene_recipes.sh
. "$root/tools/demo_scene_recipes.sh"

# Draws the picture layers of the level's table into $work/LEVEL.
draw_pictures() {
    mkdir -p "$work/$1"
    awk '!/^#/ && NF >= 7 && $1 != "canvas" && $5 == "picture" {
        file = NF >= 8 ? $8 : $1 ".png"
        sub(/\.[a-z]+$/, ".png", file)
        print $4, $2, $3, file
    }' "$tables/$1.txt" | while read -r recipe width height file; do
        "recipe_$recipe" "$work/$1/$file" "$width" "$height"
    done
}

# The level's split cache, written afresh.
split_cache() {
    draw_pictures "$1"
    rm -rf "$assets/find/$1/split"
    mkdir -p "$assets/find/$1"
    "$mkpsd" --pictures "$work/$1" "$tables/$1.txt" "$work/$1.psd" "$assets/find/$1/split"
}

split_cache gangway
cp "$assets/find/gangway/split/key-gangway-brass_key.png" "$assets/find/gangway/brass_key.png"
cp "$assets/find/gangway/split/inv-old_coin.png" "$assets/find/gangway/old_coin.png"

split_cache hold
cp "$assets/find/hold/split/key-hold-ship_log.png" "$assets/find/hold/ship_log.png"
cp "$assets/find/hold/split/inv-crowbar.png" "$assets/find/hold/crowbar.png"
# The crate's lid lifts off in four frames (160 x 110, the crate layer's size) once the crowbar is used:
# the nailed lid rises and fades over the open crate.
convert "$work/hold/pre-crowbar-crate.png" -crop 160x28+0+0 +repage "$work/lid.png"
for i in 0 1 2 3; do
    convert "$work/hold/crate_open.png" \( "$work/lid.png" -channel A -evaluate multiply "$(awk -v i=$i 'BEGIN { print 1 - i / 4 }')" +channel \) \
        -geometry "+0-$((i * 10))" -composite "$work/crate$i.png"
done
montage "$work/crate0.png" "$work/crate1.png" "$work/crate2.png" "$work/crate3.png" \
    -tile 4x1 -geometry +0+0 -background none -depth 8 "$assets/find/hold/crate.png"
cat > "$assets/find/hold/crate.xml" <<'XML'
<sequence name="crate">
  <img name="crate.png" w="640" h="110"/>
  <framelist>
    <frame x="0" y="0" w="160" h="110" regx="80" regy="55"/>
    <frame x="160" y="0" w="160" h="110" regx="80" regy="55"/>
    <frame x="320" y="0" w="160" h="110" regx="80" regy="55"/>
    <frame x="480" y="0" w="160" h="110" regx="80" regy="55"/>
  </framelist>
  <timeline name="main" frametime="120" totaltime="480">
    <keyframe frame="1"/>
    <keyframe frame="2"/>
    <keyframe frame="3"/>
    <keyframe frame="4"/>
  </timeline>
</sequence>
XML

split_cache cabin
cp "$assets/find/cabin/split/key-cabin-medal.png" "$assets/find/cabin/medal.png"
cp "$assets/find/cabin/split/inv-keyring.png" "$assets/find/cabin/keyring.png"

for level in spot pairs jigsaw memory; do
    split_cache "$level"
done
