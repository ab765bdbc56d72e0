#!/usr/bin/env bash
# Draws docs/hinting.png: DejaVu Sans in Monochrome at sizes 1 and 2 (cells 10 and 20 pixels
# tall) with each --hinting choice side by side, four rows of the sheet each, scaled up with
# whole pixels. Needs the exporter and netpbm. Usage: docs/hinting.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exporter="$build/src/cli/glyphgrid-export"
# The tests' fonts, so that the picture does not depend on the machine's.
export FONTCONFIG_FILE="$PWD/$build/tests/fonts.conf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Columns 0 to 7 of the sheet's rows 2 to 5 ("@ABCDEFG" to "pqrstuvw"), scaled by $2.
tile() {
  local sheet=$1 factor=$2
  pcxtoppm "$sheet" >"$work/sheet.ppm"
  read -r width height < <(pamfile "$work/sheet.ppm" | sed -E 's/.* ([0-9]+) by ([0-9]+).*/\1 \2/')
  local cw=$(((width - 1) / 16)) ch=$(((height - 1) / 6))
  pamcut -left 0 -top $((2 * ch)) -width $((8 * cw + 1)) -height $((4 * ch + 1)) "$work/sheet.ppm" |
    pamscale -nomix "$factor" | pnmpad -white -left 12 -right 12 -top 8 -bottom 8
}

label() { pbmtext -builtin fixed -- "$1" | pamscale -nomix 2 | pnmpad -white -left 12 -top 8; }

columns=()
for hinting in native auto none; do
  rows=("$work/label-$hinting.pnm")
  label "--hinting $hinting" >"$work/label-$hinting.pnm"
  for size in 1 2; do
    "$exporter" -f "DejaVu Sans" -s "$size" --hinting "$hinting" "$work/$hinting-$size.pcx"
    tile "$work/$hinting-$size.pcx" $((4 / size)) >"$work/$hinting-$size.pnm"
    rows+=("$work/$hinting-$size.pnm")
  done
  pnmcat -white -tb -jleft "${rows[@]}" >"$work/column-$hinting.pnm"
  columns+=("$work/column-$hinting.pnm")
done
pnmcat -white -lr -jtop "${columns[@]}" | pnmtopng -compression 9 >docs/hinting.png
echo "wrote docs/hinting.png"
