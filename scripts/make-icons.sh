#!/usr/bin/env bash
# Renders the application icon desktop/icons/corvena.svg into the PNG sizes of the hicolor
# theme, desktop/icons/NxN/corvena.png, which are checked in: the build installs them as they
# are. Run after changing the SVG; needs rsvg-convert (Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons"
for n in 16 32 48 64 128 256; do
    mkdir -p "${n}x${n}"
    rsvg-convert --width "$n" --height "$n" --output "${n}x${n}/corvena.png" corvena.svg
done
echo "icons written: desktop/icons/{16,32,48,64,128,256}x*/corvena.png"
