#!/usr/bin/env bash
# The distance-field exports (--sdf and --msdf) beside msdf-bmfont-xml 2.7.0 (npm; its
# maxrects-packer pinned to 2.7.3, with which it starts on Debian 12), on the same characters,
# em size, range and kind of field: the wall time of each whole run, the best of several.
# Installs the peer into BUILD/npm-bench on first use; says so and stops where it cannot.
# Usage: bench/peer.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
exporter="$build/src/cli/glyphgrid-export"
[ -x "$exporter" ] || { echo "bench/peer.sh: $exporter is missing; build first" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
peer_dir="$build/npm-bench"
peer="$peer_dir/node_modules/.bin/msdf-bmfont"
if ! cmp -s "$here/msdf-bmfont/package.json" "$peer_dir/package.json" || [ ! -x "$peer" ]; then
  mkdir -p "$peer_dir"
  cp "$here/msdf-bmfont/package.json" "$peer_dir/package.json"
  if ! npm install --prefix "$peer_dir" --no-audit --no-fund --loglevel=error >/dev/null 2>&1; then
    echo "msdf-bmfont-xml could not be installed from npm; no comparison."
    exit 0
  fi
fi
export FONTCONFIG_FILE="$build/bench/fonts.conf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target=0.05
runs=5

# The best wall time of $runs runs of the command, in milliseconds.
best_ms() {
  local best="" t0 t1 ms
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed"; return; }
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}

echo "Distance-field fonts beside msdf-bmfont-xml 2.7.0, em 42 px, range 4, wall time (best of $runs):"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
            /usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf; do
  for set in "ASCII 32-126" "Latin-1 32-126,160-255"; do
    name=${set%% *} codes=${set#* }
    # The same characters as a text for the peer.
    /usr/bin/python3 - "$codes" "$work/chars.txt" <<'PY'
import sys
codes = []
for part in sys.argv[1].split(","):
    lo, _, hi = part.partition("-")
    codes += range(int(lo), int(hi or lo) + 1)
open(sys.argv[2], "w", encoding="utf-8").write("".join(map(chr, codes)))
PY
    cp "$font" "$work/font.ttf"
    theirs=$(cd "$work" && best_ms "$OLDPWD/$peer" -f xml -s 42 -r 4 -t sdf -i chars.txt --pot font.ttf)
    theirs_msdf=$(cd "$work" && best_ms "$OLDPWD/$peer" -f xml -s 42 -r 4 -t msdf -i chars.txt --pot font.ttf)
    for kind in sdf msdf; do
      ours=$(best_ms "$exporter" --font-file "$font" --px -42 --chars "$codes" --layout packed \
                     "--$kind" --descriptor "$work/ours.xml" "$work/ours.png")
      peer_ms=$theirs
      [ "$kind" = msdf ] && peer_ms=$theirs_msdf
      ratio=$(awk -v a="$ours" -v b="$peer_ms" 'BEGIN { printf "%.3f", a / b }')
      flag=$(awk -v r="$ratio" -v t="$target" 'BEGIN { if (r > t) print " (target <= " t ")" }')
      printf '  %-28s %-8s %-5s ours %5s ms, msdf-bmfont-xml %5s ms: %s x%s\n' \
        "$(basename "$font" .ttf)" "$name" "$kind" "$ours" "$peer_ms" "$ratio" "$flag"
    done
  done
done
