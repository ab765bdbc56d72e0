#!/usr/bin/env bash
# Takes the pictures in this folder: the dialog as it opens and after a few changes, its
# Options dialog with a further font, the sheet view, its sample line and inspector, under
# Xvfb, and two sheets the dialog exported, converted to PNG.
#   docs/screenshots.sh [BUILD_DIR]      (default: build)
# Needs xvfb, xdotool, netpbm and python3-pil (all in scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app=$build/src/app/glyphgrid
docs=$root/docs
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The frame buffer is kept as an XWD file, read without a screen grabber.
mkdir -p "$work/fb" "$work/run"
# Wide enough for the sheet view beside the dialog.
Xvfb "$display" -screen 0 1280x800x24 -fbdir "$work/fb" -nolisten tcp &
xvfb_pid=$!
export DISPLAY=$display
# The program's settings of this run only: the pictures show the defaults.
export XDG_CONFIG_HOME=$work/config
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# shot OUT.png: the dialog's area of the screen (it opens at the top-left corner).
shot() {
  xwdtopnm "$work/fb/Xvfb_screen0" 2>/dev/null | pnmtopng >"$work/full.png"
  /usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).crop((0, 0, int(sys.argv[3]), int(sys.argv[4]))).save(sys.argv[2], optimize=True)' \
    "$work/full.png" "$1" "$width" "$height"
}
# window_shot TITLE OUT.png: the window of that title, wherever it is on the screen.
window_shot() {
  local id
  id=$(xdotool search --sync --name "^$1\$" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xwdtopnm "$work/fb/Xvfb_screen0" 2>/dev/null | pnmtopng >"$work/full.png"
  /usr/bin/python3 -c 'import sys; from PIL import Image
x, y, w, h = map(int, sys.argv[3:7])
Image.open(sys.argv[1]).crop((x, y, x + w, y + h)).save(sys.argv[2], optimize=True)' \
    "$work/full.png" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT"
}
keys() { xdotool key --delay 50 "$@"; sleep 0.5; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }
export_as() {
  keys alt+e
  sleep 1
  type_text "$1"
  keys Return
  for _ in $(seq 100); do [ -s "$work/run/$1.pcx" ] && break; sleep 0.1; done
}

# The converter started again, with the options its settings file now holds, and focused.
relaunch() {
  "$app" &
  app_pid=$!
  win=$(xdotool search --sync --name "Glyphgrid converter" | head -1)
  xdotool windowfocus "$win"
  sleep 1
}

cd "$work/run"
"$app" &
app_pid=$!
for _ in $(seq 50); do win=$(xdotool search --name "Glyphgrid converter" 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
eval "$(xdotool getwindowgeometry --shell "$win")"
width=$WIDTH height=$HEIGHT
xdotool windowfocus "$win"
sleep 1
shot "$docs/dialog.png"

# The defaults as a Monochrome sheet; the name gets the extension pcx.
export_as sheet-monochrome

# DejaVu Sans, typed Bold, size 5, Antialiased.
keys alt+f
type_text "DejaVu Sans"
keys alt+y
type_text "Bold"
keys alt+s
type_text "5"
keys alt+a
shot "$docs/dialog-antialiased.png"
export_as sheet-antialiased

# The Options dialog, and the sheet view of these settings, composed while the dialog stays
# usable.
# A further font added there: DejaVu Serif's Latin Extended-A, its A stored as U+E000.
keys alt+o
sleep 1
keys alt+o
sleep 1
keys alt+f
type_text /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
keys alt+c
type_text "0x100-0x17F,0x41=>0xE000"
window_shot "Further Font" "$docs/further-font.png"
keys Return
# And effects: an amber fill, a navy outline of 2 pixels, a shadow of half-transparent black.
keys alt+k
type_text 2
keys Tab
type_text FFD040
# The check box's access key clicks it a moment later, enabling the shadow's fields then.
keys alt+w
keys Tab
type_text 2,2,1
keys Tab
type_text 203080
keys Tab
type_text 00000080
window_shot Options "$docs/options.png"
# Cancelled: the pictures after it show the defaults.
keys Escape
keys alt+h
sleep 3
window_shot Sheet "$docs/sheet-view.png"

# A line typed into the sample field, set as the descriptor would set it, kerning included,
# with a character the set lacks marked; the glyph under the pointer described.
sheet=$(xdotool search --name "^Sheet\$" | head -1)
xdotool windowfocus "$sheet"
keys alt+t ctrl+a
type_text "AVATAR Wave, Ωmega!"
eval "$(xdotool getwindowgeometry --shell "$sheet")"
# The middle of the cell of "W" (row 3, column 7 of cells 48 x 64 pixels), the picture's
# corner 12 pixels into the window.
xdotool mousemove $((X + 12 + 48 * 7 + 24)) $((Y + 12 + 64 * 3 + 32))
sleep 0.5
window_shot Sheet "$docs/sheet-sample.png"

# A set of 2,987 pages: 3,000 ideographs of WenQuanYi Micro Hei at size 60 packed on pages of
# 512 pixels, the options kept for a second run; the last page chosen and fitted to the frame.
kill "$app_pid" && wait "$app_pid" 2>/dev/null || true
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "w").write("".join(map(chr, range(0x4E00, 0x4E00 + 3000))))' \
  "$work/cjk.txt"
mkdir -p "$XDG_CONFIG_HOME/glyphgrid"
printf '[Options]\ncharacters=file\ncharactersFile=%s\nlayout=packed\nlargestPage=512\n' \
  "$work/cjk.txt" >"$XDG_CONFIG_HOME/glyphgrid/glyphgrid.conf"
relaunch
keys alt+f
type_text "WenQuanYi Micro Hei"
keys alt+s
type_text "60"
keys alt+h
sleep 4
sheet=$(xdotool search --name "^Sheet\$" | head -1)
xdotool windowfocus "$sheet"
keys alt+t ctrl+a
type_text "一丁七万三上下不与丑专且世丘丙业丛东丝"
keys alt+g End Return alt+f
eval "$(xdotool getwindowgeometry --shell "$sheet")"
xdotool mousemove $((X + 12 + 60)) $((Y + 12 + 60))
sleep 0.5
window_shot Sheet "$docs/sheet-pages.png"

# The same effects kept for a third run: DejaVu Sans Bold 4 packed, outlined and shadowed, its
# RGBA page over the view's chequer and a line set from it.
kill "$app_pid" && wait "$app_pid" 2>/dev/null || true
printf '[Options]\nlayout=packed\noutline=2\nfillColor=FFD040\noutlineColor=203080\nshadow=1\nshadowOffset="2,2,1"\nshadowColor=00000080\n' \
  >"$XDG_CONFIG_HOME/glyphgrid/glyphgrid.conf"
relaunch
keys alt+f
type_text "DejaVu Sans"
keys alt+y
type_text "Bold"
keys alt+s
type_text "4"
keys alt+a
keys alt+h
sleep 3
sheet=$(xdotool search --name "^Sheet\$" | head -1)
xdotool windowfocus "$sheet"
keys alt+t ctrl+a
type_text "Outlines & shadows"
window_shot Sheet "$docs/sheet-effects.png"

for sheet in sheet-monochrome sheet-antialiased; do
  /usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], optimize=True)' "$sheet.pcx" "$docs/$sheet.png"
done
# The same sheet from the exporter as white with the ink as alpha, tinted amber over a dark
# ground as an engine that tints text would draw it.
"$build/src/cli/glyphgrid-export" -f "DejaVu Sans" -y Bold -s 5 -m antialiased --alpha \
  "$work/sheet-alpha.png"
/usr/bin/python3 -c 'import sys; from PIL import Image
sheet = Image.open(sys.argv[1])
ground = Image.new("RGB", sheet.size, (32, 36, 48))
ground.paste(Image.new("RGB", sheet.size, (255, 176, 64)), mask=sheet.convert("RGBA").getchannel("A"))
ground.save(sys.argv[2], optimize=True)' "$work/sheet-alpha.png" "$docs/sheet-alpha.png"
# A proof of the same face, the line the sheet view sets, from the exporter.
"$build/src/cli/glyphgrid-export" -f "DejaVu Sans" -s 3 -m antialiased --proof "$docs/proof.png" \
  --proof-text "AVATAR Wave, Ωmega!" "$work/proof-sheet.pcx"
echo "Wrote $docs/dialog.png, dialog-antialiased.png, options.png, further-font.png, sheet-view.png," \
  "sheet-sample.png, sheet-pages.png, sheet-effects.png, sheet-monochrome.png," \
  "sheet-antialiased.png," \
  "sheet-alpha.png, proof.png"
