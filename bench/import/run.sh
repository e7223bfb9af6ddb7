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
source bench/lib.sh run.sh
require_built "$tool" "$viewer" "$inputs"
require_commands f3d Xvfb
start_display

echo "Writing the inputs"
"$inputs" "$work/in"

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
