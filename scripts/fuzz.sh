#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for the given time, all at once, each from its
# committed seed corpus. Usage: scripts/fuzz.sh BUILD_DIR SECONDS [smoke]
#   without smoke: new inputs are kept in BUILD_DIR/fuzz/corpus/<target> for the next run;
#   smoke:         a short check for CI that starts afresh from the seeds every time.
# A finding is saved under BUILD_DIR/fuzz/artifacts/<target>/ and fails the run. FUZZ_FORK=N
# runs N worker processes per target.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS [smoke]}
seconds=${2:?usage: scripts/fuzz.sh BUILD_DIR SECONDS [smoke]}
mode=${3:-}
targets=(font_description color_field charset sheet face)

# The sanitizer settings of the tests: stop at the first finding, the same leak suppressions.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

fork=()
[ -n "${FUZZ_FORK:-}" ] && fork=("-fork=$FUZZ_FORK")

pids=()
for t in "${targets[@]}"; do
  work="$build/fuzz/corpus/$t"
  [ "$mode" = smoke ] && work="$build/fuzz/smoke/$t" && rm -rf "$work"
  mkdir -p "$work" "$build/fuzz/artifacts/$t"
  "$build/fuzz/fuzz_$t" "${fork[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$t/" \
    "$work" "fuzz/corpus/$t" >"$build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz/$t.log"
  if wait "${pids[$i]}"; then
    # The final statistics of a single process, or the last status line of forked workers.
    runs=$({ grep -ho 'stat::number_of_executed_units: *[0-9]*' "$log" || true; } |
           awk '{s+=$2} END {print s+0}')
    [ "$runs" != 0 ] || runs=$({ grep -o '^#[0-9]*' "$log" || true; } | tail -n 1 | tr -d '#')
    echo "fuzz_$t: no finding in ${seconds}s, ${runs:-0} inputs"
  else
    failed=1
    echo "fuzz_$t: FAILED, see $log and $build/fuzz/artifacts/$t/" >&2
    grep -E 'ERROR|SUMMARY|fuzz_[a-z_]+:|Test unit written' "$log" | head -20 >&2 || true
  fi
done
exit $failed
