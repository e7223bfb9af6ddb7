#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each one for a fixed time on a writable
# copy of its seed corpus, with its dictionary.
#   scripts/fuzz.sh [seconds-per-target]      default 600
# A target fuzz_<kind>_<what> takes its seeds from tests/fuzz/corpus/<kind>/ and its
# dictionary from tests/fuzz/<kind>.dict. Exits non-zero when any target finds a crash, a
# sanitizer report or a leak; the input that did it lands in build/fuzz/work/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2
  exit 2
fi

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g" \
  -DSPARESCOPE_FUZZ=ON -DSPARESCOPE_TESTS=OFF -DSPARESCOPE_BENCH=OFF
cmake --build "$build" --target sparescope_fuzz_targets -j "$(nproc)"

# UBSan reports are fatal, so libFuzzer stops at them and keeps the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1"

failed=()
shopt -s nullglob
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  kind=${name#fuzz_}
  kind=${kind%%_*}
  work="$build/work/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ -d "tests/fuzz/corpus/$kind" ]; then
    cp -R "tests/fuzz/corpus/$kind/." "$work/corpus/"
  fi
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -detect_leaks=1
        -artifact_prefix="$work/" -print_final_stats=1)
  if [ -f "tests/fuzz/$kind.dict" ]; then
    args+=(-dict="tests/fuzz/$kind.dict")
  fi
  echo "== $name: ${seconds}s, log in $work/fuzz.log"
  status=0
  "$build/tests/fuzz/$name" "${args[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?
  findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
  if [ "$status" -ne 0 ] || [ ${#findings[@]} -ne 0 ] ||
     grep -q -E "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)" "$work/fuzz.log"; then
    echo "!! $name failed (exit $status)"
    tail -n 40 "$work/fuzz.log"
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^Done" "$work/fuzz.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
