#!/usr/bin/env bash
# Renders ui/icon.svg into res/vantle.ico, the executable's icon: 16 to 256 px, 32-bit RGBA.
# Needs rsvg-convert (Debian: librsvg2-bin) and icotool (icoutils). The build uses the
# committed .ico, so run this only after changing the drawing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install librsvg2-bin icoutils)" >&2; exit 127; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png "$root/ui/icon.svg" >"$work/icon-$size.png"
  pngs+=("$work/icon-$size.png")
done
# The largest image stays PNG-compressed inside the file, as Windows expects for 256 px.
icotool --create --output "$root/res/vantle.ico" "${pngs[@]:0:6}" --raw "${pngs[6]}"
icotool --list "$root/res/vantle.ico"
