#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Sparescope need.
# Idempotent: only missing packages are installed, and the package lists are refreshed
# once, only when something is missing.
#   bash scripts/install-deps.sh           what building and testing need
#   bash scripts/install-deps.sh --bench   also the load tools of bench/server (wrk,
#                                          python3 for its attack script,
#                                          hyperfine), the reference viewer of
#                                          bench/viewer (f3d) and the PDF renderer of
#                                          bench/documents (mupdf-tools)
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build pkg-config g++ git clang clang-format libclang-rt-14-dev
  # window, GL, UI
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libglm-dev libegl-dev libgl-dev
  libmeshoptimizer-dev
  libgl1-mesa-dri libegl-mesa0 xvfb xauth xdotool fonts-dejavu-core fonts-font-awesome
  # network and server
  libcurl4-openssl-dev libboost1.74-dev
  # test servers and clients of the HTTP tests
  libcpp-httplib-dev
  # the PostgreSQL back end, and the database server and proxy of the cluster test
  libpq-dev postgresql nginx util-linux
  # data formats and storage
  libpugixml-dev libexpat1-dev nlohmann-json3-dev libdeflate-dev zlib1g-dev
  libsqlite3-dev libsodium-dev
  # PDF pages and their dependencies
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libharfbuzz-dev libfreetype-dev libjpeg-dev
  # import of CAD files (Open CASCADE's XCAF; its CMake files name TBB) and mesh files
  libocct-data-exchange-dev libocct-ocaf-dev libocct-modeling-algorithms-dev
  libocct-modeling-data-dev libocct-foundation-dev libocct-visualization-dev libtbb-dev
  libassimp-dev libmeshoptimizer-dev
  # real multi-page PDFs the document tests read
  libtasn1-doc shared-mime-info
  # tests and benchmarks; the web viewer's browser test (headless Chromium, python3)
  libgtest-dev libgmock-dev libbenchmark-dev chromium python3
  # the end-to-end suite's pixel checks and screenshot copies
  python3-pil
  # third-party mesh files read by the import tests
  assimp-testmodels
)

BENCH_PACKAGES=(wrk hyperfine f3d python3 mupdf-tools)

for arg in "$@"; do
  case "$arg" in
    --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    *) echo "install-deps.sh: unknown option $arg (known: --bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# three.js for the server's web viewer comes from the npm registry at build time. Any
# Node.js that brings npm will do (some ship npm inside their nodejs package).
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
