#!/usr/bin/env bash
# Runs one fuzz target on its corpus: the seeds it writes itself (made fresh each run), the
# committed regression inputs, and what earlier runs found.
#   run_target.sh [--fresh] BINARY WORK_DIR REGRESSIONS_DIR [libFuzzer flags...]
# WORK_DIR/corpus collects the inputs this run finds (emptied first with --fresh, so a bounded
# run always starts from the same corpus); a crash is left in WORK_DIR as crash-<hash>.
set -euo pipefail
fresh=0
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi
binary="$1" work="$2" regressions="$3"
shift 3

rm -rf "$work/seeds"
if [ "$fresh" = 1 ]; then rm -rf "$work/corpus"; fi
mkdir -p "$work/seeds" "$work/corpus"
"$binary" -tolvarium_write_seeds="$work/seeds"

dirs=("$work/corpus" "$work/seeds")
if [ -d "$regressions" ]; then dirs+=("$regressions"); fi

# Leaks and undefined behaviour are failures like crashes; a unit that hangs for 10 s is one too.
symbolizer=/usr/lib/llvm-16/bin/llvm-symbolizer
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
"$binary" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/" "$@" "${dirs[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  name="$(basename "$regressions")"
  echo "fuzz target $name failed; the input is in $work/ (crash-*, leak-*, timeout-*)." >&2
  echo "Reproduce: $binary <file>; keep it as a case: copy it into tests/fuzz/regressions/$name/" >&2
fi
exit "$status"
