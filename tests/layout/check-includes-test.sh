#!/usr/bin/env bash
# Runs scripts/check-includes.sh on a small source tree with one include per file and checks
# that it reports exactly the includes against the direction, each with its file, line and rule.
#   bash tests/layout/check-includes-test.sh SCRIPT WORKDIR
set -euo pipefail
script="$1"
tree="$2/check-includes-fixture"
rm -rf "$tree"

# file | include | the rule reported ("" for an include that is fine)
cases=(
  "src/platform/log/A.cpp|platform/scene/Node.h|"
  "src/platform/log/B.cpp|core/GLB.h|platform never includes core/ (a higher layer)"
  "src/core/A.cpp|platform/settings/Settings.h|"
  "src/core/B.cpp|formats/QVLT_bin.h|core never includes formats/ (a higher layer)"
  "src/core/C.cpp|BuildConfig.h|"
  "src/core/D.cpp|GLB.h|names no folder of src/, server/ or tools/"
  "src/core/E.cpp|misspelt/GLB.h|names no folder of src/, server/ or tools/"
  "src/formats/A.cpp|platform/scene/Scene.h|"
  "src/formats/B.cpp|platform/render/Resources.h|formats includes no window, GL or UI module (platform/render)"
  "src/formats/C.cpp|platform/window/SdlWindow.h|formats includes no window, GL or UI module (platform/window)"
  "src/formats/D.cpp|platform/ui/Ui.h|formats includes no window, GL or UI module (platform/ui)"
  "src/formats/E.cpp|screen/ScreenInfo.h|formats never includes screen/ (a higher layer)"
  "src/screen/A.h|ui/Gui.h|"
  "src/camera/A.cpp|viewer/ModelManager.h|camera never includes viewer/ (a higher layer)"
  "src/net/A.cpp|app/Gallery.h|net never includes app/ (a higher layer)"
  "src/net/B.cpp|server/Storage.h|src/ never includes server/"
  "src/ui/A.h|app/Gallery.h|ui never includes app/ (a higher layer)"
  "src/viewer/A.cpp|camera/OutlinedObject.h|"
  "src/viewer/B.cpp|app/ViewerScreen.h|viewer never includes app/ (a higher layer)"
  "src/app/A.cpp|viewer/ModelManager.h|"
  "src/app/B.cpp|demo/DemoModel.h|src/ never includes tools/"
  "src/newfolder/A.cpp|core/GLB.h|src/newfolder has no layer in scripts/check-includes.sh"
  "server/A.cpp|formats/QVLT_bin.h|"
  "server/B.cpp|demo/DemoServerData.h|server never includes tools/"
  "server/C.cpp|viewer/ModelTree.h|server never includes viewer/"
  "server/D.cpp|app/ViewCommand.h|server never includes app/"
  "tools/demo/A.cpp|server/Storage.h|"
  "tools/demo/B.cpp|platform/render/GlRenderer.h|"
  "tools/demo/C.cpp|app/Gallery.h|tools never include app/"
)

expected=()
for c in "${cases[@]}"; do
  IFS='|' read -r file include rule <<<"$c"
  mkdir -p "$tree/$(dirname "$file")"
  # The include on line 2, spaced as some code writes it.
  printf '// %s\n#  include  "%s"\n' "$file" "$include" >"$tree/$file"
  if [ -n "$rule" ]; then
    expected+=("$file:2: #include \"$include\": $rule")
  fi
done

set +e
output=$(bash "$script" "$tree" 2>/dev/null)
code=$?
set -e

failed=0
if [ "$code" -ne 1 ]; then
  echo "expected exit code 1, got $code"
  failed=1
fi
for line in "${expected[@]}"; do
  if ! grep -qxF -- "$line" <<<"$output"; then
    echo "not reported: $line"
    failed=1
  fi
done
reported=$(grep -c . <<<"$output" || true)
if [ "$reported" -ne "${#expected[@]}" ]; then
  echo "reported $reported lines, expected ${#expected[@]}:"
  echo "$output"
  failed=1
fi

# A tree with only includes that are fine passes.
rm -rf "$tree"
mkdir -p "$tree/src/core" "$tree/src/platform/log"
printf '#include "platform/log/Log.h"\n#include "BuildConfig.h"\n' >"$tree/src/core/A.cpp"
if ! bash "$script" "$tree" >/dev/null 2>&1; then
  echo "a tree without wrong includes failed the check"
  failed=1
fi
rm -rf "$tree"
exit "$failed"
