#!/bin/bash
# The long options of glyphgrid-export --help are exactly those the bash completion's table
# offers, and each is described in the man page, so that neither falls behind the program.
# Usage: options_test.sh EXPORTER MANPAGE COMPLETION
set -euo pipefail
exporter=$1 manpage=$2 completion=$3

options=$("$exporter" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options in $exporter --help"; exit 1; }
missing=0
for option in $options; do
  # In the page as a tagged paragraph's first line, "\-\-name" not followed by more name.
  roff=${option//-/\\\\-}
  if ! grep -qE -- "^\.(B|BR|BI) (.* )?${roff}([^a-z\\]|$)" "$manpage"; then
    echo "$option is not described in $manpage"
    missing=1
  fi
  if ! grep -qE -- "^ *\"(-[a-zA-Z] )?$option\|" "$completion"; then
    echo "$option is not in the option table of $completion"
    missing=1
  fi
done
offered=$(grep -oE -- '^ *"(-[a-zA-Z] )?--[a-z-]+\|' "$completion" | grep -oE -- '--[a-z-]+' | sort -u)
for option in $(comm -13 <(echo "$options") <(echo "$offered")); do
  echo "$option is in the option table of $completion but not in $exporter --help"
  missing=1
done
exit $missing
