#!/usr/bin/env bash
# The installed package as a user's project meets it: Glyphgrid installed from its build tree
# into a prefix of its own, the sample configured against that prefix from a clean build tree
# and built, its program run; then touching one font file remakes that font alone (a project's
# fonts too), and a changed option, or a font's edited table in the project, remakes that font.
# Usage: sample_test.sh GLYPHGRID_BUILD_DIR SAMPLE_SOURCE_DIR
set -euo pipefail
export LC_ALL=C

build=$1 sample=$2
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/fonts/text.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$work/fonts/gfx.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "$work/fonts/serif.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$work/fonts/mono.ttf"

# The project: two fonts of one font file, one in a folder of its own, and one of another.
# Usage: write_project PX (the C header font's)
write_project() {
  cat >"$work/fonts/fonts.toml" <<EOF
[[font]]
name = "proj_serif"
font-file = "serif.ttf"
px = $1
chars = "32-126"
c-header = "proj_serif.h"

[[font]]
name = "proj_serif_lv"
font-file = "serif.ttf"
px = -12
mode = "antialiased"
lvgl = "lv/proj_serif_lv.c"

[[font]]
name = "proj_mono"
font-file = "mono.ttf"
px = -10
bdf = "proj_mono.bdf"
EOF
}
write_project -14

configure() {
  cmake -S "$sample" -B "$work/b" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DSAMPLE_TEXT_FONT="$work/fonts/text.ttf" -DSAMPLE_GFX_FONT="$work/fonts/gfx.ttf" \
    -DSAMPLE_LVGL_INCLUDE="$(dirname "$sample")/../lvgl" \
    -DSAMPLE_PROJECT="$work/fonts/fonts.toml" "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the sample does not configure"; }
}
# Builds, and prints the fonts that were made.
build_sample() {
  cmake --build "$work/b" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the sample does not build"; }
  grep -o 'Making the font [a-z_]*' "$work/build.log" | sed 's/Making the font //' | sort -u |
    tr '\n' ' '
}

configure
first="proj_mono proj_serif proj_serif_lv ui_gfx ui_lvgl ui_page ui_smooth ui_text "
[ "$(build_sample)" = "$first" ] || fail "the first build did not make every font"
for f in ui_text.h ui_gfx.h ui_page.fnt ui_page.png ui_smooth.vlw ui_lvgl.c \
  proj_serif.h lv/proj_serif_lv.c proj_mono.bdf; do
  [ -s "$work/b/glyphgrid-fonts/$f" ] || fail "$f was not made"
done
for o in ui_lvgl.c.o proj_serif_lv.c.o project.c.o; do
  [ -n "$(find "$work/b" -name "$o")" ] || fail "$o was not compiled"
done
[ -z "$(find "$work/fonts" -newer "$work/fonts/fonts.toml" -type f)" ] ||
  fail "the project's fonts were written beside it, not into the build tree"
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
touch "$work/fonts/serif.ttf"
[ "$(build_sample)" = "proj_serif proj_serif_lv " ] ||
  fail "touching a project's font file did not remake its fonts alone"
height() { grep -o 'proj_serif_line_height = [0-9]*' "$work/b/glyphgrid-fonts/proj_serif.h"; }
before=$(height)
write_project -20
[ "$(build_sample)" = "proj_serif " ] || fail "an edited font of the project was not remade alone"
[ "$(height)" != "$before" ] || fail "the remade font is not the edited one"

configure -DSAMPLE_TEXT_PX=20
[ "$(build_sample)" = "ui_text " ] || fail "a changed option did not remake its font alone"
# A project the exporter refuses stops the configuration, saying the file, line and key.
printf '[[font]]\nname = "x"\nfont-file = "serif.ttf"\npx = "big"\nbdf = "x.bdf"\n' \
  >"$work/fonts/bad.toml"
if cmake -S "$sample" -B "$work/bad" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DSAMPLE_TEXT_FONT="$work/fonts/text.ttf" -DSAMPLE_GFX_FONT="$work/fonts/gfx.ttf" \
  -DSAMPLE_PROJECT="$work/fonts/bad.toml" >"$work/bad.log" 2>&1; then
  fail "a refused project configured"
fi
grep -q "bad.toml:4: px: " "$work/bad.log" || { cat "$work/bad.log"; fail "the refusal was not told"; }
echo ok
