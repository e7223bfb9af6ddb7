#!/usr/bin/env bash
# Import figures on generated inputs: a STEP assembly (1,000 occurrences of 210 distinct parts
# with curved surfaces), a small one of the same kind (90 occurrences) and a binary STL of
# about two million triangles:
#   - `sparescope-model import` as a whole process (read and tessellate, prepare, write with
#     the preview): milliseconds per million stored triangles, and the model folder's size
#     against the input file's;
#   - time to the first picture at 1280x720 on one Xvfb display: `sparescope --view` of the
#     imported folder with --screenshot against `f3d --output` opening the original file, run
#     in turns so a busy machine slows both alike (not for the large assembly, which f3d
#     takes minutes to open); the import's own time against the same f3d run too.
#   bench/import/run.sh [BUILD_DIR] [RUNS]    defaults: build/release, 5
# Needs f3d and Xvfb (bash scripts/install-deps.sh --bench). IMPORT_BENCH_DEFLECTION sets the
# STEP file's tessellation (mm; default: the tool's own choice).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
runs=${2:-5}
tool="$build/tools/sparescope-model"
viewer="$build/src/app/sparescope"
inputs="$build/bench/import/bench_import_inputs"
for program in "$tool" "$viewer" "$inputs"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is missing; build first (cmake --build $build)" >&2
    exit 1
  fi
done
for program in f3d Xvfb; do
  if ! command -v "$program" > /dev/null; then
    echo "run.sh: $program is missing (bash scripts/install-deps.sh --bench)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "run.sh: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export SPARESCOPE_HOME="$work/home"
mkdir -p "$SPARESCOPE_HOME"

echo "Writing the inputs"
"$inputs" "$work/in"

# Milliseconds of one run of the command; fails when it fails or the file it must write is
# missing afterwards.
time_ms() {
  local result=$1
  shift
  rm -rf "$result"
  local start end
  start=$(date +%s%N)
  if ! "$@" > "$work/last.log" 2>&1; then
    echo "run.sh: failed: $*" >&2
    cat "$work/last.log" >&2
    return 1
  fi
  end=$(date +%s%N)
  if [ ! -e "$result" ]; then
    echo "run.sh: nothing written by: $*" >&2
    return 1
  fi
  echo $(((end - start) / 1000000))
}

# The median of the numbers on standard input; "-" for none.
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
  if [ "$2" = - ]; then
    echo -
  else
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
  fi
}

echo
printf "%-20s %9s %9s %8s %8s %7s %8s %8s %9s %8s\n" input stored drawn "import" "ms/Mtri" \
  "out/in" "f3d ms" "view ms" "view/f3d" "imp/f3d"
for input in assembly.step small-assembly.step mesh.stl; do
  file="$work/in/$input"
  model="$work/${input%.*}"
  options=()
  compare=1
  if [ "$input" = assembly.step ]; then
    compare=0
  fi
  if [ "${input##*.}" = step ] && [ -n "${IMPORT_BENCH_DEFLECTION:-}" ]; then
    options=(--deflection "$IMPORT_BENCH_DEFLECTION")
  fi
  : > "$work/import.times"
  : > "$work/f3d.times"
  : > "$work/view.times"
  # One untimed run of each fills the file cache and the shader caches.
  time_ms "$model" "$tool" import "$file" --out "$model" "${options[@]}" > /dev/null
  cp "$work/last.log" "$work/import.log"
  if [ "$compare" = 1 ]; then
    time_ms "$work/f3d.png" f3d --output "$work/f3d.png" --resolution 1280,720 "$file" > /dev/null
  fi
  time_ms "$work/view.png" "$viewer" --view "file://$model/data" --size 1280x720 \
    --screenshot "$work/view.png" > /dev/null
  for _ in $(seq "$runs"); do
    time_ms "$model" "$tool" import "$file" --out "$model" "${options[@]}" >> "$work/import.times"
    if [ "$compare" = 1 ]; then
      time_ms "$work/f3d.png" f3d --output "$work/f3d.png" --resolution 1280,720 "$file" \
        >> "$work/f3d.times"
    fi
    time_ms "$work/view.png" "$viewer" --view "file://$model/data" --size 1280x720 \
      --screenshot "$work/view.png" >> "$work/view.times"
  done
  stored=$(sed -n 's/.*triangles stored: \([0-9]*\).*/\1/p' "$work/import.log")
  drawn=$(sed -n 's/.*triangles drawn: \([0-9]*\).*/\1/p' "$work/import.log")
  import_ms=$(median < "$work/import.times")
  f3d_ms=$(median < "$work/f3d.times")
  view_ms=$(median < "$work/view.times")
  in_bytes=$(stat -c %s "$file")
  out_bytes=$(du -sb "$model" | cut -f1)
  printf "%-20s %9s %9s %8s %8s %7s %8s %8s %9s %8s\n" "$input" "$stored" "$drawn" "$import_ms" \
    "$(awk -v t="$import_ms" -v n="$stored" 'BEGIN { printf "%.0f", t * 1000000 / n }')" \
    "$(ratio "$out_bytes" "$in_bytes")" "$f3d_ms" "$view_ms" "$(ratio "$view_ms" "$f3d_ms")" \
    "$(ratio "$import_ms" "$f3d_ms")"
  grep '^times:' "$work/import.log" | sed "s/^/  $input /"
done
