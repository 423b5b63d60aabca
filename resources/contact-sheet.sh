#!/bin/sh
# Usage: contact-sheet.sh BUNDLE_DIR OUT.png
# Puts every @2x image of the bundle on one sheet, on a checkerboard so transparency shows, each labelled
# with its name. Needs ImageMagick (convert, montage).
set -eu
bundle=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tiles"
convert -size 16x16 pattern:checkerboard -fill '#d6d6d6' -opaque black -fill '#f2f2f2' -opaque white \
  "$tmp/checker.png"
for f in "$bundle"/*@2x.png; do
  name=$(basename "$f" @2x.png)
  convert "$f" \( -size "$(identify -format '%wx%h' "$f")" tile:"$tmp/checker.png" \) +swap \
    -compose over -composite -set label "$name" "$tmp/tiles/$name.png"
done
montage "$tmp"/tiles/*.png -tile 4x -geometry '660x660>+12+12' -gravity center -font DejaVu-Sans -pointsize 22 \
  -background '#8a8a8a' "$out"
