#!/usr/bin/env bash
# Runs the benchmark and prints its summary: first the peak memory, the wall time and the
# processor time of every export case, each run once by glyphgrid-export under
# /usr/bin/time -v, then the timings, then the tables of bench/outputs.sh, process.sh and project.py.
# Usage: bench/run.sh [BUILD_DIR] [Google Benchmark flags...]
set -euo pipefail

build=${1:-build}
[ $# -gt 0 ] && shift
bench="$build/bench/glyphgrid_bench"
exporter="$build/src/cli/glyphgrid-export"
for f in "$bench" "$exporter" /usr/bin/time; do
  [ -x "$f" ] || { echo "bench/run.sh: $f is missing; build first (make bench)" >&2; exit 1; }
done

# The same private font configuration as the benchmark binary sets for itself.
export FONTCONFIG_FILE="$build/bench/fonts.conf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak="$work/peak-memory.tsv"

"$exporter" -s 1 "$work/warm-up.pcx"  # fontconfig builds its cache outside the measurements
while IFS=$'\t' read -r face style size mode; do
  # A size the exporter refuses still gives its figures, with its exit status.
  /usr/bin/time -v -o "$work/time.txt" \
    "$exporter" -f "$face" -y "$style" -s "$size" -m "$mode" "$work/sheet.pcx" 2>/dev/null || true
  kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  # Wall clock as [h:]m:ss.ss, in milliseconds.
  ms=$(awk '/Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = 0;
                                        for (i = 1; i <= n; i++) s = s * 60 + t[i];
                                        printf "%.0f", s * 1000 }' "$work/time.txt")
  cpu=$(awk -F': *' '/(User|System) time \(seconds\)/ { s += $2 } END { printf "%.0f", s * 1000 }' \
        "$work/time.txt")
  status=$(awk -F': *' '/Exit status/ { print $2 }' "$work/time.txt")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$face" "$style" "$size" "$mode" "$kb" "$ms" "$cpu" \
    "$status" >>"$peak"
done < <("$bench" --list-cases)

"$bench" --peak-memory="$peak" "$@"

# Then the distance-field exports beside FreeType's sdf renderer alone.
"$build/bench/glyphgrid_field_bench" "$@"

# Then outlines and shadows beside the plain packed export.
"$build/bench/glyphgrid_effects_bench" "$@"

# Then the same beside msdf-bmfont-xml, the nearest peer.
bash "$(dirname "$0")/peer.sh" "$build"

# Then what grows with the work: the descriptor's cost by the number of characters, and both
# PNG kinds beside the PCX.
bash "$(dirname "$0")/outputs.sh" "$build"
# And the fixed cost of a run, a sheet of few colours and a -m grey export of 3,000
# ideographs, as whole processes.
bash "$(dirname "$0")/process.sh" "$build"
# And a project of 40 fonts beside its 40 command lines.
/usr/bin/python3 "$(dirname "$0")/project.py" "$build"
# And the sheet view's peak memory for a set of thousands of pages.
bash "$(dirname "$0")/sheetview.sh" "$build"
