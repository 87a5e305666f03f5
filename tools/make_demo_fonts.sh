#!/bin/sh
# Writes the demo's vector fonts into demo/quillmere/assets/fonts/ from the DejaVu faces:
#   make_demo_fonts.sh MKMVEC
# futuraLt.mvec, the hidden-object list's font, is the extra-light face (Debian's fonts-dejavu-extra).
set -eu
mkmvec=$1
root=$(cd "$(dirname "$0")/.." && pwd)
fonts=$root/demo/quillmere/assets/fonts
light=/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf
if [ ! -f "$light" ]; then
    echo "make_demo_fonts.sh: $light is missing (install fonts-dejavu-extra)" >&2
    exit 1
fi
mkdir -p "$fonts"
"$mkmvec" "$light" "$fonts/futuraLt.mvec"
