#!/usr/bin/env bash
# Takes the pictures in this folder: the dialog as it opens and after a few changes, its
# Options dialog and sheet view, under Xvfb, and two sheets the dialog exported, converted to
# PNG.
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
Xvfb "$display" -screen 0 1024x768x24 -fbdir "$work/fb" -nolisten tcp &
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
keys alt+o
sleep 1
window_shot Options "$docs/options.png"
keys Escape
keys alt+h
sleep 3
window_shot Sheet "$docs/sheet-view.png"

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
echo "Wrote $docs/dialog.png, dialog-antialiased.png, options.png, sheet-view.png," \
  "sheet-monochrome.png, sheet-antialiased.png, sheet-alpha.png"
