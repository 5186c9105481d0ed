#!/bin/sh
# Regenerates the library's 32x32 icons (ImageMagick); the PNGs are committed.
set -e
cd "$(dirname "$0")/icons/32"
# generic interactor: a pointer arrow on a blue tile
convert -size 32x32 xc:none -fill '#2f6fb5' -stroke '#1d4a7a' -strokewidth 1 \
  -draw 'roundrectangle 1,1 30,30 6,6' -fill white -stroke '#1d4a7a' \
  -draw 'polygon 10,6 10,25 15,20 19,28 22,27 18,19 25,19' \
  -strip PNG32:plugin_interactor.png
# navigation: four arrows on a green tile
convert -size 32x32 xc:none -fill '#3b8f4f' -stroke '#255c33' -strokewidth 1 \
  -draw 'roundrectangle 1,1 30,30 6,6' -fill white -stroke none \
  -draw 'polygon 16,3 21,9 11,9' -draw 'polygon 16,29 21,23 11,23' \
  -draw 'polygon 3,16 9,11 9,21' -draw 'polygon 29,16 23,11 23,21' \
  -draw 'rectangle 15,9 17,23' -draw 'rectangle 9,15 23,17' \
  -strip PNG32:navigation.png
