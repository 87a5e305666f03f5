#!/bin/sh
# Writes the demo's hidden-object scenes from their layer tables in demo/quillmere/scenes/:
#   make_demo_scenes.sh MKPSD
# gangway and hold become layered PSDs with their key-item and inventory pictures (hold also with the
# crate's opening animation); cabin (with its pictures) and the minigames only split caches.
set -eu
mkpsd=$1
root=$(cd "$(dirname "$0")/.." && pwd)
assets=$root/demo/quillmere/assets
tables=$root/demo/quillmere/scenes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$assets/find/gangway"
"$mkpsd" "$tables/gangway.txt" "$assets/find/gangway/gangway.psd" "$work/gangway"
cp "$work/gangway/key-gangway-brass_key.png" "$assets/find/gangway/brass_key.png"
cp "$work/gangway/inv-old_coin.png" "$assets/find/gangway/old_coin.png"

mkdir -p "$assets/find/hold"
"$mkpsd" "$tables/hold.txt" "$assets/find/hold/hold.psd" "$work/hold"
cp "$work/hold/key-hold-ship_log.png" "$assets/find/hold/ship_log.png"
cp "$work/hold/inv-crowbar.png" "$assets/find/hold/crowbar.png"
# The crate's lid lifts off in four frames (160 x 110, the crate layer's size) once the crowbar is used.
for i in 0 1 2 3; do
    lift=$((i * 14))
    convert -size 160x110 xc:none -fill '#7a5a30' -draw 'rectangle 0,22 159,109' \
        -fill '#1e140a' -draw "rectangle 8,22 151,$((22 + i * 8))" \
        -fill '#8a6a3a' -draw "rectangle 0,$((0 + 22 - lift)) 159,$((21 + 22 - lift))" "$work/crate$i.png"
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

rm -rf "$assets/find/cabin/split"
mkdir -p "$assets/find/cabin"
"$mkpsd" "$tables/cabin.txt" "$work/cabin.psd" "$assets/find/cabin/split"
cp "$assets/find/cabin/split/key-cabin-medal.png" "$assets/find/cabin/medal.png"
cp "$assets/find/cabin/split/inv-keyring.png" "$assets/find/cabin/keyring.png"

for level in spot pairs jigsaw memory; do
    rm -rf "$assets/find/$level/split"
    mkdir -p "$assets/find/$level"
    "$mkpsd" "$tables/$level.txt" "$work/$level.psd" "$assets/find/$level/split"
done
