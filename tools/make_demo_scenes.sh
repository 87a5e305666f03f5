#!/bin/sh
# Writes the demo's hidden-object scenes from their layer tables in demo/quillmere/scenes/:
#   make_demo_scenes.sh MKPSD
# gangway becomes a layered PSD with its key-item and inventory pictures; cabin and the minigames only
# split caches.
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

rm -rf "$assets/find/cabin/split"
mkdir -p "$assets/find/cabin"
"$mkpsd" "$tables/cabin.txt" "$work/cabin.psd" "$assets/find/cabin/split"

for level in spot pairs jigsaw memory; do
    rm -rf "$assets/find/$level/split"
    mkdir -p "$assets/find/$level"
    "$mkpsd" "$tables/$level.txt" "$work/$level.psd" "$assets/find/$level/split"
done
