#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it with the
# committed .clang-format. With --fix, formats the files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(--dry-run --Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -v '^tests/fuzz/corpus/' || true)
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi
clang-format "${mode[@]}" "${files[@]}"
