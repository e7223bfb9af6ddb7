#!/usr/bin/env bash
# Fails when an #include "…" in src/, server/ or tools/ runs against the direction of
# dependencies (README, "Layout"), printing FILE:LINE and the rule for every such include.
#   bash scripts/check-includes.sh [ROOT]     ROOT: the source tree (default: this one)
#
# The src/ folders in layers, lowest first; a folder includes its own layer and those below:
#   platform | core | formats | camera net screen ui | cart documents search | catalogue viewer | app
# and besides:
#   platform   includes only platform;
#   formats    includes no platform module that needs a window, GL or the UI toolkit
#              (platform/window, platform/gl, platform/render, platform/ui);
#   src/       never includes server/ or tools/;
#   server/    never includes tools/, viewer/ or app/;
#   tools/     never includes viewer/ or app/.
# "BuildConfig.h" (generated) may be included anywhere. An include whose first folder is none
# of src/, server/ or tools/ (relative ones included) fails too, as does a src/ folder that has
# no layer here.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

layer() {
  case "$1" in
    platform) echo 0 ;;
    core) echo 1 ;;
    formats) echo 2 ;;
    camera | net | screen | ui) echo 3 ;;
    cart | documents | search) echo 4 ;;
    catalogue | viewer) echo 5 ;;
    app) echo 6 ;;
    *) echo "" ;;
  esac
}

# What an include names: "src FOLDER [MODULE]", "server", "tools", "config" or "unknown".
target_of() {
  local include="$1" first="${1%%/*}"
  if [ "$include" = "BuildConfig.h" ]; then
    echo config
  elif [ "$first" = "$include" ]; then
    echo unknown
  elif [ "$first" = server ]; then
    echo server
  elif [ "$first" = platform ]; then
    local rest="${include#platform/}"
    echo "src platform ${rest%%/*}"
  elif [ -d "src/$first" ]; then
    echo "src $first"
  elif [ -d "tools/$first" ]; then
    echo tools
  else
    echo unknown
  fi
}

# Prints why FROM (src folder, "server" or "tools") must not include the target; nothing when
# it may.
violation() {
  local from="$1" kind="$2" folder="${3:-}" module="${4:-}"
  case "$kind" in
    config) return ;;
    unknown)
      echo "names no folder of src/, server/ or tools/"
      return
      ;;
  esac
  case "$from" in
    server)
      case "$kind:$folder" in
        tools: | src:viewer | src:app) echo "server never includes ${folder:-tools}/" ;;
      esac
      ;;
    tools)
      case "$kind:$folder" in
        src:viewer | src:app) echo "tools never include $folder/" ;;
      esac
      ;;
    *)
      if [ "$kind" != src ]; then
        echo "src/ never includes $kind/"
        return
      fi
      local own target
      own=$(layer "$from")
      target=$(layer "$folder")
      if [ -z "$own" ]; then
        echo "src/$from has no layer in scripts/check-includes.sh"
      elif [ -z "$target" ]; then
        echo "src/$folder has no layer in scripts/check-includes.sh"
      elif [ "$target" -gt "$own" ]; then
        echo "$from never includes $folder/ (a higher layer)"
      elif [ "$from" = platform ] && [ "$folder" != platform ]; then
        echo "platform includes only platform/"
      elif [ "$from" = formats ] && [ "$folder" = platform ]; then
        case "$module" in
          window | gl | render | ui) echo "formats includes no window, GL or UI module (platform/$module)" ;;
        esac
      fi
      ;;
  esac
}

status=0
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  include="${text#*\"}"
  include="${include%%\"*}"
  case "$file" in
    src/platform/*) from=platform ;;
    src/*)
      from="${file#src/}"
      from="${from%%/*}"
      ;;
    server/*) from=server ;;
    *) from=tools ;;
  esac
  read -r kind folder module <<<"$(target_of "$include")"
  why=$(violation "$from" "$kind" "${folder:-}" "${module:-}")
  if [ -n "$why" ]; then
    echo "$file:$line: #include \"$include\": $why"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' --include='*.inc' \
  src server tools)

if [ "$status" -ne 0 ]; then
  echo "check-includes: includes against the direction of dependencies (see above)" >&2
fi
exit "$status"
