#!/usr/bin/env bash
# Builds every fuzz target (tests/fuzz/fuzz_*.cpp) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each one for a fixed time on a writable
# copy of its seed corpus, with its dictionary and options, several targets at a time.
#   scripts/fuzz.sh [-j JOBS] [SECONDS] [TARGET...]
#     SECONDS  time per target, default 1800 (30 minutes)
#     JOBS     targets run at the same time, default 4
#     TARGET   names such as fuzz_pdf_page; default: every target
# A target fuzz_<kind>_<what> takes its seeds from tests/fuzz/corpus/<kind>/, its dictionary
# from tests/fuzz/<kind>.dict and libFuzzer flags from tests/fuzz/<kind>.options (one
# "name=value" a line, "#" comments). For each target it prints the executions, the coverage
# (cov: edges, ft: features), the corpus size and the findings. Exits non-zero when any target
# finds a crash, a sanitizer report, a leak, a timeout or an out-of-memory; the input that did
# it lands in build/fuzz/work/<target>/ (add it to the target's seeds once fixed, so CTest
# replays it).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh [-j JOBS] [SECONDS] [TARGET...]" >&2
  exit 2
}

jobs=4
while getopts "j:" option; do
  case "$option" in
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
seconds=1800
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$jobs" -lt 1 ] || [ "$seconds" -lt 1 ]; then
  usage
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
for name in "${targets[@]}"; do
  if [ ! -f "tests/fuzz/$name.cpp" ]; then
    echo "no fuzz target $name (tests/fuzz/$name.cpp)" >&2
    exit 2
  fi
done

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g" "-DCMAKE_C_FLAGS_RELEASE=-O1 -g" \
  -DSPARESCOPE_FUZZ=ON -DSPARESCOPE_TESTS=OFF -DSPARESCOPE_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

# UBSan reports are fatal, so libFuzzer stops at them and keeps the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1"

# Runs one target; its log is build/fuzz/work/<target>/fuzz.log.
run_target() {
  local name=$1 kind work
  kind=${name#fuzz_}
  kind=${kind%%_*}
  work="$build/work/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ -d "tests/fuzz/corpus/$kind" ]; then
    cp -R "tests/fuzz/corpus/$kind/." "$work/corpus/"
  fi
  local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -detect_leaks=1
              -artifact_prefix="$work/" -print_final_stats=1)
  if [ -f "tests/fuzz/$kind.dict" ]; then
    args+=(-dict="tests/fuzz/$kind.dict")
  fi
  if [ -f "tests/fuzz/$kind.options" ]; then
    local line
    while IFS= read -r line; do
      line=${line%%#*}
      line=${line//[[:space:]]/}
      if [ -n "$line" ]; then
        args+=("-$line")
      fi
    done <"tests/fuzz/$kind.options"
  fi
  local status=0
  "$build/tests/fuzz/$name" "${args[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

# One line for a finished target: executions, coverage, corpus and findings.
report() {
  local name=$1 work="$build/work/$1" status execs progress cov ft units findings
  status=$(cat "$work/status" 2>/dev/null || echo "none")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)
  progress=$(grep -E '^#[0-9]+' "$work/fuzz.log" | grep -E 'cov: [0-9]+' | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$progress")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$progress")
  units=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$progress")
  shopt -s nullglob
  findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
  shopt -u nullglob
  printf '%-26s execs %-12s cov %-6s ft %-7s corpus %-12s findings %d\n' "$name" \
    "${execs:-?}" "${cov:-?}" "${ft:-?}" "${units:-?}" "${#findings[@]}"
  if [ "$status" != 0 ] || [ ${#findings[@]} -ne 0 ] ||
     grep -q -E "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)" "$work/fuzz.log"; then
    echo "!! $name failed (exit $status): ${findings[*]:-see $work/fuzz.log}"
    local pattern="check failed|runtime error:|ERROR:|SUMMARY:|out-of-memory|^ +#[0-3] "
    grep -E -m 12 "$pattern" "$work/fuzz.log" || tail -n 20 "$work/fuzz.log"
    return 1
  fi
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time; logs in $build/work/"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $name started $(date -u +%H:%M:%S)"
  run_target "$name" &
  running=$((running + 1))
done
wait || true

failed=()
for name in "${targets[@]}"; do
  report "$name" || failed+=("$name")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
