#!/usr/bin/env bash
# draw_icon.sh OUTPUT.ico WORKDIR: draws the program icon (a card reader's SD card with an update
# arrow) and packs it as icon 120 wants it: 48, 32, 24 and 16 pixels at 4 and at 8 bits per pixel,
# 256, 48, 32, 24 and 16 pixels at 32 bits per pixel (the 256-pixel image stored as PNG).
# Needs ImageMagick's convert and icoutils' icotool.
set -euo pipefail
output=$1
work=$2
mkdir -p "$work"

# The drawing, on a 256-pixel canvas; the smaller sizes are scaled from it.
convert -size 256x256 xc:none \
  -fill '#1f5fa8' -stroke none -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill white -stroke '#0d2f57' -strokewidth 8 -draw 'polygon 64,34 150,34 190,74 190,222 64,222' \
  -stroke none -fill '#e0a82e' \
  -draw 'rectangle 84,50 98,92' -draw 'rectangle 108,50 122,92' \
  -draw 'rectangle 132,50 146,92' -draw 'rectangle 156,70 170,92' \
  -fill '#2e9e44' -stroke white -strokewidth 8 -draw 'circle 182,182 182,240' \
  -fill white -stroke none -draw 'polygon 182,140 218,180 196,180 196,216 168,216 168,180 146,180' \
  "PNG32:$work/icon-256.png"

args=()
for size in 48 32 24 16; do
  convert "$work/icon-256.png" -resize "${size}x${size}" "PNG32:$work/icon-$size-32.png"
  # The palette images: few colours, no dithering, transparency as a mask.
  convert "$work/icon-$size-32.png" -channel A -threshold 50% +channel +dither -colors 15 \
    "PNG32:$work/icon-$size-4.png"
  convert "$work/icon-$size-32.png" -channel A -threshold 50% +channel +dither -colors 255 \
    "PNG32:$work/icon-$size-8.png"
  args+=(-b 4 "$work/icon-$size-4.png" -b 8 "$work/icon-$size-8.png")
done
for size in 48 32 24 16; do
  args+=(-b 32 "$work/icon-$size-32.png")
done
icotool -c -o "$output" "${args[@]}" -r "$work/icon-256.png"
