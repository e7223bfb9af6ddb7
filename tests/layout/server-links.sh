#!/usr/bin/env bash
# Fails when the program loads a window, GL or X library: bash server-links.sh PROGRAM
set -euo pipefail
libraries=$(ldd "$1")
if [ -z "$libraries" ]; then
  echo "ldd listed nothing for $1"
  exit 1
fi
if forbidden=$(grep -E 'lib(SDL2|epoxy|GL|GLX|EGL|OpenGL|GLESv2|X11|xcb)[-.]' <<<"$libraries"); then
  echo "$1 loads window or GL libraries:"
  echo "$forbidden"
  exit 1
fi
