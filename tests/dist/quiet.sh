#!/bin/sh
# Runs a validator and fails when it fails or prints anything, warnings and hints included.
# Usage: quiet.sh COMMAND [ARGS...]
out=$("$@" 2>&1) || { printf '%s\n' "$out"; exit 1; }
[ -z "$out" ] || { printf '%s\n' "$out"; exit 1; }
