#!/usr/bin/env bash
# The web viewer's request-to-first-frame and bytes sent for the generated 2-million-triangle
# model of bench/viewer, against the same model's plain GLB file opened by three.js's example
# loader, in headless Chromium in one run.
#   bench/web/run.sh [BUILD_DIR] [RUNS]     (default build/release, 3 runs)
# The first viewer run finds no cached GLB: the server makes it (the cold figure); later runs
# are served from the cache beside the model.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
runs=${2:-3}
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/viewer/bench_viewer" --export "$work/models" > /dev/null
# The server finds its web folder next to its program: a copy with the reference page added.
mkdir -p "$work/bin"
cp "$build/server/sparescope-server" "$work/bin/"
cp -r "$build/server/web" "$work/bin/web"
cp bench/web/reference.html "$work/bin/web/"
"$work/bin/sparescope-server" --data "$work/data" --publish "$work/models/generated-2m" --company Bench > /dev/null
cp "$work/models/generated-2m.glb" "$work/data/company/Bench/generated-2m/plain.glb"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$work/bin/sparescope-server" --data "$work/data" --port "$port" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  curl -fs "http://127.0.0.1:$port/threejs/viewer.css" > /dev/null && break
  sleep 0.1
done
python3 bench/web/FirstFrame.py "http://127.0.0.1:$port/threejs/" "company=bench&model=generated-2m" \
  "/company/Bench/generated-2m/plain.glb" "$runs"
