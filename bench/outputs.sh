#!/usr/bin/env bash
# The costs that grow with the work, as whole glyphgrid-export processes (processor time, user
# and system, the median of several runs under /usr/bin/time):
#   - what a BMFont descriptor (its pair kerning, its advances) adds to the export, for the
#     default 95 characters of DejaVu Sans and 500, 2000 and 8000 ideographs of a CJK face;
#   - both PNG kinds beside the PCX at size 72, their size beside optipng -o2's of them.
# Usage: bench/outputs.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=$(realpath "${1:-build}")
runs=${2:-7}
exporter="$build/src/cli/glyphgrid-export"
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc  # fonts-wqy-microhei: every ideograph
for f in "$exporter" /usr/bin/time "$cjk"; do
  [ -e "$f" ] || { echo "bench/outputs.sh: $f is missing (make build; scripts/setup.sh)" >&2; exit 1; }
done
export FONTCONFIG_FILE="$build/bench/fonts.conf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Processor time in ms of the exporter's runs, from the kernel's accounting of each finished
# run (microseconds; /usr/bin/time rounds to 10 ms). Given argument lists separated by "--",
# their runs take turns (A B A B ...), so that a machine whose speed drifts moves all alike:
# prints the median of each, then the median of the ratios of each to the first, pair by pair.
cpu_ms() {
  /usr/bin/python3 - "$runs" "$exporter" "$@" <<'PY'
import resource, statistics, subprocess, sys
runs, exporter, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
commands, current = [], []
for a in args + ["--"]:
    if a == "--":
        commands.append([exporter] + current)
        current = []
    else:
        current.append(a)
used = 0.0
def run(command):
    global used
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    total = (r.ru_utime + r.ru_stime) * 1000
    ms, used = total - used, total
    return ms
times = [[] for _ in commands]
for _ in range(runs):
    for k, command in enumerate(commands):
        times[k].append(run(command))
medians = [statistics.median(t) for t in times]
ratios = [statistics.median(b / a for a, b in zip(times[0], t)) for t in times[1:]]
print(" ".join([f"{m:.1f}" for m in medians] + [f"{q:.4f}" for q in ratios]))
PY
}

"$exporter" -s 1 "$work/warm-up.pcx"  # fontconfig's cache, outside the measurements
echo
echo "Descriptor cost, median processor time of $runs runs each (ms), taking turns; added = the"
echo "median of with / without - 1, pair by pair."
printf '%-34s %10s %10s %8s\n' "export" "without" "with" "added"
kerning_case() {  # label, target (fraction), exporter arguments before the output
  local label=$1 target=$2
  shift 2
  # PNG sheets, the kind a descriptor's page must be.
  read -r without with ratio < <(cpu_ms "$@" "$work/k.png" -- "$@" --descriptor "$work/k.fnt" "$work/k.png")
  awk -v l="$label" -v a="$without" -v b="$with" -v q="$ratio" -v t="$target" 'BEGIN {
    added = q - 1
    flag = t != "" && added > t ? sprintf(" (target <= %d%%)", t * 100) : ""
    printf "%-34s %10.1f %10.1f %7.1f%%%s\n", l, a, b, added * 100, flag }'
}
kerning_case "DejaVu Sans 12, 95 characters" 0.20 -f "DejaVu Sans"
for n in 500 2000 8000; do
  last=$(printf '0x%X' $((0x4E00 + n - 1)))
  kerning_case "WenQuanYi Micro Hei 2, $n CJK" "$([ "$n" = 8000 ] && echo 0.10)" \
    --font-file "$cjk" -s 2 --chars "0x4E00-$last"
done

echo
echo "PNG beside PCX, DejaVu Sans Bold 72: size (KB), median processor time (ms), and the size"
echo "optipng -o2 makes of each PNG (targets: alpha within 1.2 x the indexed PNG's size and"
echo "time, each PNG within 1.5 x optipng's size)."
printf '%-12s %-8s %10s %10s %10s %8s\n' "mode" "sheet" "KB" "cpu ms" "optipng KB" "x opt"
for mode in monochrome antialiased; do
  args=(-f "DejaVu Sans" -y Bold -s 72 -m "$mode")
  read -r ms_png ms_alpha ms_pcx q_alpha _ < <(cpu_ms "${args[@]}" "$work/sheet.png" -- \
    "${args[@]}" --alpha "$work/alpha.png" -- "${args[@]}" "$work/sheet.pcx")
  declare -A kb=() ms=([pcx]=$ms_pcx [png]=$ms_png [alpha]=$ms_alpha)
  for kind in pcx png alpha; do
    out="$work/$([ "$kind" = pcx ] && echo sheet.pcx || echo "$([ "$kind" = png ] && echo sheet || echo alpha).png")"
    kb[$kind]=$(awk -v b="$(stat -c %s "$out")" 'BEGIN { printf "%.0f", b / 1024 }')
    opt="-" ratio="" flag=""
    if [ "$kind" != pcx ] && command -v optipng >/dev/null; then
      optipng -quiet -o2 -out "$work/opt.png" "$out"
      opt=$(awk -v b="$(stat -c %s "$work/opt.png")" 'BEGIN { printf "%.0f", b / 1024 }')
      ratio=$(awk -v a="${kb[$kind]}" -v b="$opt" 'BEGIN { printf "%.2f", a / b }')
      awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }' && flag=" (> 1.5 x)"
      rm -f "$work/opt.png"
    fi
    if [ "$kind" = alpha ]; then
      # The time against the indexed PNG's, pair by pair.
      q=$(awk -v q="$q_alpha" 'BEGIN { printf "%.2f", q }')
      flag+=" (time x indexed $q)"
      awk -v a="${kb[alpha]}" -v b="${kb[png]}" -v c="$q" \
        'BEGIN { exit !(a > 1.2 * b || c > 1.2) }' && flag+=" (alpha > 1.2 x indexed)"
    fi
    printf '%-12s %-8s %10s %10s %10s %8s%s\n' "$mode" "$kind" "${kb[$kind]}" "${ms[$kind]}" \
      "$opt" "$ratio" "$flag"
  done
done
command -v optipng >/dev/null || echo "(optipng is not installed: no reference sizes)"

# LVGL's fonts beside lv_font_conv's for the same font, size, depth and codes: the wall time of
# one whole run (the median of $runs, taking turns) writing the C file and the binary font, and
# the binary font's bytes (both compress by default).
lv_font_conv="$(cd "$(dirname "$0")/.." && pwd)/build/npm/node_modules/.bin/lv_font_conv"
if [ -x "$lv_font_conv" ] && /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
  /usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTCollection
TTCollection(sys.argv[1]).fonts[0].save(sys.argv[2])' "$cjk" "$work/wqy.ttf"
  hanzi=$(/usr/bin/python3 -c 'print(",".join(str(c) for c in range(0x4E00, 0x4E00 + 6000, 2)))')
  echo
  echo "LVGL fonts at 16 px, 4 bits, compressed: median wall time of $runs runs (ms) and the"
  echo "binary font's bytes, beside lv_font_conv 1.5.3 writing the same two files."
  printf '%-30s %10s %10s %10s %10s\n' "font" "ours ms" "theirs ms" "ours B" "theirs B"
  for row in "DejaVu Sans 32-126|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf|32-126" \
              "WenQuanYi 3,000 CJK|$work/wqy.ttf|$hanzi"; do
    IFS='|' read -r label font chars <<<"$row"
    read -r ours theirs < <(/usr/bin/python3 - "$runs" "$work" "$exporter" "$lv_font_conv" \
                              "$font" "$chars" <<'PY'
import statistics, subprocess, sys, time
runs, work, exporter, tool, font, chars = int(sys.argv[1]), *sys.argv[2:]
ours = [exporter, "--font-file", font, "--px", "-16", "-m", "antialiased", "--chars", chars,
        "--bits", "4", "--lvgl", work + "/ours.c", "--lvgl-bin", work + "/ours.bin",
        work + "/ours.pcx"]
base = [tool, "--size", "16", "--bpp", "4", "--font", font, "-r", chars]
theirs = [base + ["--format", "lvgl", "-o", work + "/theirs.c"],
          base + ["--format", "bin", "-o", work + "/theirs.bin"]]
t_ours, t_theirs = [], []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(ours, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t_ours.append((time.perf_counter() - start) * 1000)
    start = time.perf_counter()
    for command in theirs:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t_theirs.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(t_ours):.0f} {statistics.median(t_theirs):.0f}")
PY
)
    printf '%-30s %10s %10s %10s %10s\n' "$label" "$ours" "$theirs" \
      "$(stat -c %s "$work/ours.bin")" "$(stat -c %s "$work/theirs.bin")"
  done
else
  echo "(lv_font_conv or fontTools is missing: scripts/setup.sh installs them; no LVGL figures)"
fi
