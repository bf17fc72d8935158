#!/usr/bin/env bash
# The pure logic built natively with clang (preset native, in build-native/).
#   native.sh test          build; ctest (unit tests under ASan/UBSan, and every committed seed and
#                           regression input once); then each fuzz target for a few seconds on a
#                           scratch copy of its inputs
#   native.sh fuzz SECONDS  build; each fuzz target for SECONDS on a corpus kept in build-native/
# The committed folders fuzz/corpus/ and fuzz/regressions/ are only read, never written.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
build=build-native
case "$mode" in
test) seconds=${2:-5} ;;
fuzz) seconds=${2:-60} ;;
*) echo "usage: native.sh test | native.sh fuzz SECONDS" >&2; exit 2 ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "native.sh: SECONDS must be a whole number" >&2; exit 2; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake --preset native >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ "$mode" = test ]; then
  jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
  ctest --test-dir "$build" -j"$jobs" --output-on-failure
fi

mapfile -t targets <"$build/fuzz-targets.txt"
logs=$build/fuzz-logs
mkdir -p "$logs"

# run_target NAME: fuzzes into its work folder, which starts with the committed inputs.
run_target() {
  local name=$1 work
  if [ "$mode" = test ]; then
    work=$build/fuzz-scratch/$name
    rm -rf "$work"
  else
    work=$build/fuzz-corpus/$name
  fi
  mkdir -p "$work" "$build/fuzz-artifacts/$name"
  for kind in corpus regressions; do
    if [ -d "fuzz/$kind/$name" ]; then cp -n "fuzz/$kind/$name"/* "$work"/ 2>/dev/null || true; fi
  done
  "$build/fuzz_$name" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name/" "$work" >"$logs/$name.log" 2>&1
}

echo "native: fuzzing ${targets[*]} for ${seconds}s each, side by side"
declare -A pids
for name in "${targets[@]}"; do
  run_target "$name" &
  pids[$name]=$!
done

failed=()
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then status=ok; else status=FAILED; failed+=("$name"); fi
  log=$logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9]*[bkKM]*b*' "$log" | tail -1 | sed 's/corp: //')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
  work=$build/fuzz-$([ "$mode" = test ] && echo scratch || echo corpus)/$name
  files=$(find "$work" -type f | wc -l)
  printf '  %-14s %-6s %10s runs  %7s/s  corpus %s (%s files kept)  cov %s\n' \
    "$name" "$status" "${runs:-?}" "${rate:-?}" "${corpus:-?}" "$files" "${cov:-?}"
  if [ "$status" = FAILED ]; then
    grep -E 'property broken|ERROR: |SUMMARY: |Test unit written' "$log" | sed 's/^/      /' || true
    echo "      full log: $log; once mended, keep the input in fuzz/regressions/$name/"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "native: fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
echo "native: all fuzz targets ran ${seconds}s without a fault"
