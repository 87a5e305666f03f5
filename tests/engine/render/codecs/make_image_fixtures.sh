#!/usr/bin/env bash
# Writes the image-codec fixtures into the folder given as $1, made with ImageMagick and OpenJPEG's tools.
# Beside each picture a raw dump made by ImageMagick (".rgba": 8-bit R, G, B, A per pixel, top row first)
# serves as the reference the engine's decoders are compared with.
set -euo pipefail

out=$1
convert=${CONVERT:-convert}
opj=${OPJ_COMPRESS:-opj_compress}
mkdir -p "$out"
cd "$out"

# Only the chunks a test asks for: ImageMagick adds gamma, chromaticity and time chunks by default.
plain=(-define png:exclude-chunk=gAMA,cHRM,sRGB,bKGD,date,tIME,zTXt,tEXt,iTXt,pHYs,vpAg)
keep_gamma=(-define png:exclude-chunk=cHRM,sRGB,bKGD,date,tIME,zTXt,tEXt,iTXt,pHYs,vpAg)

dump() {  # picture -> picture.rgba
    "$convert" "$1" -depth 8 rgba:"$1.rgba"
}

# PNG
"$convert" -size 16x8 gradient:red-blue -alpha set -channel A -fx "(i+j*16)/127" +channel \
    "${plain[@]}" PNG32:rgba8.png
dump rgba8.png
"$convert" rgba8.png -interlace PNG "${plain[@]}" PNG32:interlaced.png
"$convert" -size 12x6 gradient:'#103050-#f0a020' "${plain[@]}" PNG24:rgb8.png
dump rgb8.png
"$convert" -size 4x4 xc:red -fill blue -draw 'point 1,1' -alpha set -fill none -draw 'color 2,2 point' \
    "${plain[@]}" PNG8:pal_trns.png
dump pal_trns.png
"$convert" -size 4x4 xc:red -fill blue -draw 'point 1,1' "${plain[@]}" PNG8:pal.png
dump pal.png
"$convert" -size 4x16 gradient:black-white -colorspace Gray -define png:color-type=0 \
    -define png:bit-depth=16 "${plain[@]}" PNG:grey16.png
"$convert" grey16.png -depth 16 -endian MSB gray:grey16.gray16
"$convert" -size 8x2 pattern:gray50 -colorspace Gray -define png:color-type=0 \
    -define png:bit-depth=1 "${plain[@]}" PNG:grey1.png
dump grey1.png
"$convert" -size 8x4 gradient:black-white -colorspace Gray -alpha set -channel A -fx "i/7" +channel \
    -define png:color-type=4 "${plain[@]}" PNG:grey_alpha.png
dump grey_alpha.png
"$convert" -size 4x1 xc:'rgb(128,64,32)' -alpha set -channel A -evaluate set 50% +channel \
    "${keep_gamma[@]}" -set gamma 1.0 PNG32:gamma10.png
dump gamma10.png
# ImageMagick's default gamma chunk says 0.45455, the display gamma itself.
"$convert" -size 4x1 xc:'rgb(128,64,32)' "${keep_gamma[@]}" PNG24:gamma045.png
"$convert" -seed 7 -size 64x64 plasma:fractal "${plain[@]}" PNG24:noise.png
head -c "$(($(stat -c %s noise.png) / 2))" noise.png > trunc.png
rm noise.png
printf 'This is a text file, not a picture.\n' > notpng.png

# JPEG
"$convert" -size 32x32 gradient:'#2040a0-#f0c010' -swirl 90 -depth 8 photo.ppm
"$convert" photo.ppm -depth 8 rgba:photo.ppm.rgba
"$convert" photo.ppm -quality 90 photo.jpg
dump photo.jpg
"$convert" photo.ppm -quality 90 -interlace JPEG progressive.jpg
dump progressive.jpg
"$convert" photo.ppm -colorspace Gray -quality 90 grey.jpg
dump grey.jpg
"$convert" photo.ppm -colorspace CMYK -quality 90 cmyk.jpg
"$convert" -seed 7 -size 64x64 plasma:fractal -quality 95 large.jpg
head -c "$(($(stat -c %s large.jpg) / 2))" large.jpg > cut.jpg
rm large.jpg
: > empty.jpg

# JPEG 2000 (lossless; pictures this small need a single resolution level)
"$opj" -n 1 -i photo.ppm -o rgb.jp2 > /dev/null 2>&1
"$opj" -n 1 -i photo.ppm -o raw.j2k > /dev/null 2>&1
"$opj" -n 1 -i rgba8.png -o rgba.jp2 > /dev/null 2>&1
"$convert" -size 8x8 gradient:black-white -colorspace Gray -depth 8 grey8.pgm
"$opj" -n 1 -i grey8.pgm -o grey8.jp2 > /dev/null 2>&1
"$convert" -size 8x8 gradient:black-white -colorspace Gray -depth 12 grey12.pgm
"$opj" -n 1 -i grey12.pgm -o grey12.jp2 > /dev/null 2>&1
"$opj" -n 1 -s 2,2 -i photo.ppm -o sub.jp2 > /dev/null 2>&1
{ head -c 12 rgb.jp2; head -c 200 photo.ppm; } > fake.jp2
