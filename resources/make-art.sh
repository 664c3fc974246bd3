#!/bin/sh
# Draws the About logo and the program icon with ImageMagick. Run from anywhere;
# writes logo.jpg and icons/*.png next to this script. Needs imagemagick and
# fonts-dejavu-core. icons/halvorn-translation-editor.svg is the same icon
# drawn by hand as a vector image, for any size.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Icon, drawn at 256 px: a blue speech bubble with an "A" behind an orange one
# with a Cyrillic "Ya", the source and target text of a translation.
back='fill #2f6fb5 roundrectangle 12,14 172,140 30,30 polygon 40,130 40,186 96,130'
front='
  stroke white stroke-width 12 fill #f08c24
  roundrectangle 80,92 244,220 30,30
  stroke none polygon 206,212 220,252 170,212
  fill #f08c24 roundrectangle 86,98 238,214 26,26'
letters() {
    convert "$1" -fill white -font "$bold" -pointsize 80 -annotate +36+90 'A' \
        -pointsize 80 -annotate +136+186 "$(printf '\320\257')" "$2"
}
convert -size 256x256 xc:none -draw "$back $front" "$tmp/bubbles.png"
letters "$tmp/bubbles.png" "$tmp/icon-256.png"
# On the logo's blue band the back bubble gets a white rim as well.
convert -size 256x256 xc:none -draw "stroke white stroke-width 12 $back stroke none $back $front" \
    "$tmp/rimmed.png"
letters "$tmp/rimmed.png" "$tmp/logo-icon-256.png"
# At 24 px the letters give way to two white text lines in each bubble.
convert "$tmp/bubbles.png" -fill white -draw 'roundrectangle 44,56 140,76 10,10 roundrectangle 44,86 116,106 10,10' \
    -draw 'roundrectangle 116,136 206,156 10,10 roundrectangle 116,166 180,186 10,10' \
    "$tmp/icon-24-256.png"
# At 16 px one thick line each.
convert "$tmp/bubbles.png" -fill white \
    -draw 'roundrectangle 40,62 144,90 12,12 roundrectangle 112,142 212,170 12,12' \
    "$tmp/icon-16-256.png"

mkdir -p "$here/icons"
for size in 16 24; do
    convert "$tmp/icon-$size-256.png" -filter Lanczos -resize ${size}x${size} \
        -depth 8 -define png:color-type=6 "$here/icons/halvorn-translation-editor-$size.png"
done
for size in 32 48 64 128 256; do
    convert "$tmp/icon-256.png" -filter Lanczos -resize ${size}x${size} \
        -depth 8 -define png:color-type=6 "$here/icons/halvorn-translation-editor-$size.png"
done

# Logo, 332 x 80: a blue band with the icon's bubbles and the program's name.
convert -size 80x332 gradient:'#1d4f8c-#3d8fd6' -rotate -90 \
    \( "$tmp/logo-icon-256.png" -filter Lanczos -resize 64x64 \) -geometry +10+8 -composite \
    -fill white -font "$bold" -pointsize 30 -annotate +86+42 'Halvorn' \
    -fill '#ffe2bd' -font "$font" -pointsize 15 -annotate +87+64 'Mobile Translation Editor' \
    -strip -interlace none -quality 92 -sampling-factor 1x1 "$here/logo.jpg"
