#!/bin/sh
# Regenerates nocto.ico (16, 24, 32, 48 and 128 pixels) from nocto.svg.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils). The .ico is
# committed, so that a build needs neither.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 128; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$tmp/$size.png" nocto.svg
done
icotool --create --output nocto.ico "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/128.png"
