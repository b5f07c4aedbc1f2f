#!/usr/bin/env bash
# Draws Quillhaven's application icon (a white quill over a harbour-blue
# rounded square) with ImageMagick and writes assets/quillhaven.ico with
# the sizes Windows asks for. The result is checked in; run this again only
# to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 256x256 xc:none \
  -fill '#1d5f8a' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill '#2f86b8' -draw 'path "M 8,180 Q 128,140 247,180 L 247,199 Q 247,247 199,247 L 56,247 Q 8,247 8,199 Z"' \
  -fill white -stroke '#0f3d5c' -strokewidth 3 \
  -draw 'path "M 196,40 C 150,52 96,96 78,172 L 92,176 C 120,120 150,84 196,40 Z"' \
  -draw 'path "M 196,40 C 188,96 150,150 92,176 L 96,160 C 140,132 172,92 196,40 Z"' \
  -stroke white -strokewidth 6 -draw 'line 86,170 62,214' \
  -stroke none -fill '#0f3d5c' -draw 'circle 60,218 60,226' \
  "$work/icon-256.png"

for s in 16 24 32 48 64 128; do
  convert "$work/icon-256.png" -resize ${s}x${s} "$work/icon-$s.png"
done
convert "$work"/icon-{16,24,32,48,64,128,256}.png assets/quillhaven.ico
echo "wrote assets/quillhaven.ico"
