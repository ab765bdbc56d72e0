#!/usr/bin/env bash
# The desktop entry's StartupWMClass is the class of the dialog's window under X11, so that a
# dock or task bar puts the window with the entry's name and icon.
#   wmclass_test.sh GLYPHGRID DESKTOP_ENTRY
set -euo pipefail
app=$1 entry=$2
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$class" ] || { echo "$entry has no StartupWMClass"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/check.sh" <<'CHECK'
set -euo pipefail
cd "$2"
QT_QPA_PLATFORM=xcb "$1" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# The dialog's window by its title, and its class as a dock reads it: WM_CLASS holds the
# instance name and the class, each compared whole and in its letter case.
id=$(timeout 20 xdotool search --sync --name "^Glyphgrid converter\$" | head -1)
wm_class=$(xprop -id "$id" WM_CLASS)
[ "$wm_class" = "WM_CLASS(STRING) = \"$3\", \"$3\"" ] || { echo "$wm_class, not $3"; exit 1; }
CHECK
xvfb-run -a bash "$work/check.sh" "$app" "$work" "$class"
echo "the dialog's window has the class $class"
