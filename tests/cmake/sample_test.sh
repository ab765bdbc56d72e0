#!/usr/bin/env bash
# The installed package as a user's project meets it: Glyphgrid installed from its build tree
# into a prefix of its own, the sample configured against that prefix from a clean build tree
# and built, its program run; then touching one font file remakes that font alone, and a
# changed option remakes its font.
# Usage: sample_test.sh GLYPHGRID_BUILD_DIR SAMPLE_SOURCE_DIR
set -euo pipefail

build=$1 sample=$2
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/fonts/text.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$work/fonts/gfx.ttf"

configure() {
  cmake -S "$sample" -B "$work/b" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DSAMPLE_TEXT_FONT="$work/fonts/text.ttf" -DSAMPLE_GFX_FONT="$work/fonts/gfx.ttf" \
    -DSAMPLE_LVGL_INCLUDE="$(dirname "$sample")/../lvgl" "$@" \
    >"$work/configure.log" || { cat "$work/configure.log"; fail "the sample does not configure"; }
}
# Builds, and prints the fonts that were made.
build_sample() {
  cmake --build "$work/b" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the sample does not build"; }
  grep -o 'Making the font [a-z_]*' "$work/build.log" | sed 's/Making the font //' | sort -u |
    tr '\n' ' '
}

configure
[ "$(build_sample)" = "ui_gfx ui_lvgl ui_page ui_smooth ui_text " ] ||
  fail "the first build did not make every font"
for f in ui_text.h ui_gfx.h ui_page.fnt ui_page.png ui_smooth.vlw ui_lvgl.c; do
  [ -s "$work/b/glyphgrid-fonts/$f" ] || fail "$f was not made"
done
[ -n "$(find "$work/b" -name 'ui_lvgl.c.o')" ] || fail "the LVGL font was not compiled"
grep -rq "$work/prefix/bin/glyphgrid-export" "$work/b/CMakeFiles" ||
  fail "the installed exporter was not the one run"

out=$("$work/b/draw" "Hi")
# Two drawings of "Hi", each a font's: rows with ink, a gap and ink again (the H's two bars),
# and none solid across the H.
for part in "sed -n 1,/^\$/p" "sed 1,/^\$/d"; do
  drawing=$(printf '%s\n' "$out" | $part)
  gaps=$(printf '%s\n' "$drawing" | grep -c '#\.\+#' || true)
  solid=$(printf '%s\n' "$drawing" | grep -c '^\.\?#\{12\}' || true)
  [ "$gaps" -ge 3 ] && [ "$solid" -eq 0 ] ||
    { printf '%s\n' "$out"; fail "a font did not draw the text"; }
done

# Everything made a minute ago, so that a file touched now is newer whatever the clock's grain.
find "$work/b" "$work/fonts" "$work/prefix" -exec touch -h -d '-1 minute' {} +
[ -z "$(build_sample)" ] || fail "a build with nothing changed made fonts again"
touch "$work/fonts/text.ttf"
[ "$(build_sample)" = "ui_text " ] || fail "touching one font file did not remake that font alone"

configure -DSAMPLE_TEXT_PX=20
[ "$(build_sample)" = "ui_text " ] || fail "a changed option did not remake its font alone"
echo ok
