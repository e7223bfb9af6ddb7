#!/usr/bin/env bash
# Time to the first picture of the same geometry: `sparescope --view` of a model folder with
# --screenshot against `f3d --output` of the same scene exported as binary glTF, both as whole
# processes at 1280x720 on one Xvfb display, run in turns so a busy machine slows both alike.
# Prints the medians and the ratio (ours / f3d), ours for a load that ends without a model
# (the start-up and the screen alone), the peak resident memory of each (median, MiB) and the
# phase log of ours, then runs bench_viewer (load, orbit, picks) and bench_camera (picks on a
# synthetic scene).
#   bench/viewer/run.sh [BUILD_DIR] [RUNS]    defaults: build/release, 7
# Needs f3d and Xvfb (bash scripts/install-deps.sh --bench). VIEWER_BENCH_SKIP_GBENCH=1 skips
# the Google Benchmark runs.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
runs=${2:-7}
viewer="$build/src/app/sparescope"
bench="$build/bench/viewer/bench_viewer"
source bench/lib.sh run.sh
require_built "$viewer" "$bench"
require_commands f3d Xvfb
start_display

echo "Exporting the models"
"$bench" --export "$work/models" | tee "$work/models.txt"

echo
printf "%-16s %10s %9s %9s %7s %9s %9s %7s\n" model triangles "f3d ms" "ours ms" ratio \
  "f3d MiB" "ours MiB" ratio
while IFS=$'\t' read -r name _ triangles _; do
  glb="$work/models/$name.glb"
  data="file://$work/models/$name/data"
  : > "$work/f3d.times"
  : > "$work/ours.times"
  : > "$work/f3d.rss"
  : > "$work/ours.rss"
  # One untimed run of each fills the file cache and the shader caches.
  time_ms "$work/f3d.png" f3d --output "$work/f3d.png" --resolution 1280,720 "$glb" > /dev/null
  time_ms "$work/ours.png" "$viewer" --view "$data" --size 1280x720 \
    --screenshot "$work/ours.png" > /dev/null
  for _ in $(seq "$runs"); do
    rss_to="$work/f3d.rss" time_ms "$work/f3d.png" f3d --output "$work/f3d.png" \
      --resolution 1280,720 "$glb" >> "$work/f3d.times"
    rss_to="$work/ours.rss" time_ms "$work/ours.png" "$viewer" --view "$data" --size 1280x720 \
      --screenshot "$work/ours.png" >> "$work/ours.times"
  done
  grep "View: " "$work/last.log" > "$work/$name.phases" || true
  f3d_ms=$(median < "$work/f3d.times")
  ours_ms=$(median < "$work/ours.times")
  f3d_mib=$(median < "$work/f3d.rss")
  ours_mib=$(median < "$work/ours.rss")
  printf "%-16s %10s %9s %9s %7s %9s %9s %7s\n" "$name" "${triangles% triangles}" "$f3d_ms" \
    "$ours_ms" "$(awk -v a="$ours_ms" -v b="$f3d_ms" 'BEGIN { printf "%.2f", a / b }')" \
    "$f3d_mib" "$ours_mib" "$(awk -v a="$ours_mib" -v b="$f3d_mib" 'BEGIN { printf "%.2f", a / b }')"
done < "$work/models.txt"

# The fixed part of ours: a model file that is no model ends the load at once, and the
# viewer still writes its picture.
mkdir -p "$work/models/no-model/data"
echo "<html><body>not a model</body></html>" > "$work/models/no-model/data/000.gz"
echo "<Model/>" > "$work/models/no-model/data/info.xml"
: > "$work/none.times"
: > "$work/none.rss"
for _ in $(seq "$runs"); do
  rss_to="$work/none.rss" time_ms "$work/none.png" "$viewer" \
    --view "file://$work/models/no-model/data" --size 1280x720 \
    --screenshot "$work/none.png" >> "$work/none.times"
done
printf "%-16s %10s %9s %9s %7s %9s %9s\n" "(no model)" 0 - "$(median < "$work/none.times")" - - \
  "$(median < "$work/none.rss")"
# The phase log of the last run of ours on each model.
while IFS=$'\t' read -r name _; do
  echo
  echo "Phases of ours, last run, $name:"
  sed 's/^/  /' "$work/$name.phases"
done < "$work/models.txt"

if [ "${VIEWER_BENCH_SKIP_GBENCH:-0}" != 1 ]; then
  echo
  unset DISPLAY
  "$bench"
  if [ -x "$build/bench/camera/bench_camera" ]; then
    "$build/bench/camera/bench_camera"
  fi
fi
