#!/usr/bin/env bash
# Whole exporter processes beside FreeType's floor as a process of its own (glyphgrid_floor:
# the font file opened, sized and its glyphs rendered, nothing else), taking turns:
#   - a one-character export, where start-up and set-up are all there is (target: wall time
#     within 1.5 x the floor's);
#   - the 200-pixel Monochrome Latin-1 sheet as PNG, a sheet of three colours (target: within
#     2 x the floor's);
#   - 3,000 ideographs of WenQuanYi Micro Hei at 48 px, -m grey, packed with their PNG page and
#     a descriptor, beside FreeType's grey floor (loading and rendering the same glyphs with its
#     antialiasing on one thread; targets: processor time within 3 x, wall time within 1 x).
# Usage: bench/process.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-60}
exporter="$build/src/cli/glyphgrid-export"
floor="$build/bench/glyphgrid_floor"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf  # fonts-dejavu-core
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc  # fonts-wqy-microhei
for f in "$exporter" "$floor" "$font" "$cjk"; do
  [ -e "$f" ] ||
    { echo "bench/process.sh: $f is missing (make build; scripts/setup.sh)" >&2; exit 1; }
done
work=$(mktemp -d "${GLYPHGRID_BENCH_DIR:-/dev/shm}/glyphgrid-process.XXXXXX" 2>/dev/null ||
       mktemp -d)
trap 'rm -rf "$work"' EXIT

echo
echo "Whole processes beside FreeType's floor (the font file opened, sized, its glyphs rendered),"
echo "median of $runs runs each, taking turns; x = the median of export / floor, pair by pair."
printf '%-36s %9s %9s %9s %9s %7s %7s\n' "export" "wall ms" "cpu ms" "floor ms" "f cpu" \
  "wall x" "cpu x"
pair() {  # label, wall target, cpu target, font, floor arguments, then the exporter's arguments
  local label=$1 wall_target=$2 cpu_target=$3 face=$4 floor_args=$5
  shift 5
  read -r wall cpu fwall fcpu qwall qcpu < <(/usr/bin/python3 "$(dirname "$0")/pair.py" "$runs" \
    "$exporter --font-file $face $*" "$floor $face $floor_args")
  awk -v l="$label" -v a="$wall" -v b="$cpu" -v c="$fwall" -v d="$fcpu" -v qw="$qwall" \
      -v qc="$qcpu" -v tw="$wall_target" -v tc="$cpu_target" 'BEGIN {
    flag = (tw != "" && qw > tw ? sprintf(" (wall target <= %.1f)", tw) : "") \
           (tc != "" && qc > tc ? sprintf(" (cpu target <= %.1f)", tc) : "")
    printf "%-36s %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f%s\n", l, a, b, c, d, qw, qc, flag }'
}
pair "one character, 12 px, PCX" 1.5 "" "$font" "12 65 65" --px 12 --chars 65 "$work/one.pcx"
pair "Latin-1, 200 px Monochrome, PNG" "" 2.0 "$font" "200 32 255" --px 200 \
  --chars 32-126,160-255 "$work/latin1.png"
pair "3,000 CJK, 48 px grey, packed PNG" 1.0 3.0 "$cjk" "48 0x4E00 0x59B7 grey" --px 48 -m grey \
  --chars 0x4E00-0x59B7 --layout packed --descriptor "$work/cjk.fnt" "$work/cjk.png"
