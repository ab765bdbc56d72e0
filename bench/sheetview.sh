#!/usr/bin/env bash
# The sheet view's peak memory for a set of many pages: 3,000 ideographs of WenQuanYi Micro
# Hei at size 60 on 512-pixel pages (2,987 pages), prepared once and every page composed in
# turn, in Monochrome and Antialiased, each in a process of its own under /usr/bin/time -v.
# The view must stay within 256 MB whatever the set.
# Usage: bench/sheetview.sh [BUILD_DIR]
set -euo pipefail

build=$(realpath "${1:-build}")
bench="$build/bench/glyphgrid_sheetview_bench"
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc  # fonts-wqy-microhei
for f in "$bench" /usr/bin/time "$cjk"; do
  [ -e "$f" ] || { echo "bench/sheetview.sh: $f is missing (make build; scripts/setup.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "w").write("".join(map(chr, range(0x4E00, 0x4E00 + 3000))))' \
  "$work/cjk.txt"

echo "Sheet view, WenQuanYi Micro Hei 60, 3,000 ideographs, 512-pixel pages (target: peak <= 256 MB)"
for mode in monochrome antialiased; do
  line=$(/usr/bin/time -v -o "$work/time.txt" "$bench" "$cjk" 60 "$mode" "$work/cjk.txt" 512)
  kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  mb=$(( (kb + 512) / 1024 ))
  flag=""
  [ "$mb" -gt 256 ] && flag="  peak>256MB"
  printf '  %-12s peak MB %5d  %s%s\n' "$mode" "$mb" "$line" "$flag"
done
