#!/usr/bin/env bash
# quillmere inside a portal host's window, on a virtual X display:
#   portal_host_test.sh PROGRAM PORTAL_HOST ASSETS
# The game runs as the Mirvo edition on the test's assets (scripts/mainloop.lua); portal_host starts it
# inside its window, checks where its window is, the texts it sends and the events it reads, closes, and
# expects status 0.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
host=$2
assets=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program reads "assets/" beside itself.
cp "$program" "$work/quillmere"
ln -s "$assets" "$work/assets"
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
status=0
# A screen of another size than the host's window, and a first run, whose preference is full screen: the
# game must still keep to its place in the host.
SDL_VIDEODRIVER=x11 "$here/../../xvfb-run-free" -s "-screen 0 1600x1200x24" "$host" "$work/out.txt" \
  "$work/quillmere" -mirvo || status=$?
cat "$work/out.txt" 2>/dev/null || true
[[ $status == 0 ]] || { echo "FAIL: portal_host ended with $status" >&2; exit 1; }
grep -q "portal test: movie false" "$work/out.txt" || { echo "FAIL: the movie did not answer false" >&2; exit 1; }
echo "PASS"
