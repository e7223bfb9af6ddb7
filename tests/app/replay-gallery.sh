#!/usr/bin/env bash
# The application under Xvfb driven by replay scripts: one clicks and types through the
# gallery's input dialog and writes a screenshot; bad scripts end with the line's message and
# exit status 2.
#   replay-gallery.sh SPARESCOPE SCRIPT LEAK_SUPPRESSIONS
set -uo pipefail
app=$1
script=$2
export LSAN_OPTIONS="suppressions=$3${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SPARESCOPE_HOME="$work/home"
cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

xvfb-run -a -s "-screen 0 1280x720x24" "$app" --gallery --play "$script" >out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the dialog replay ended with $status: $(cat out.txt)"
[ -s replay-gallery.png ] || fail "the replay wrote no screenshot"
head -c 8 replay-gallery.png | od -An -tx1 | grep -q "89 50 4e 47" || fail "the screenshot is no PNG"

# A script with a bad line stops before any window opens; one that names a control no widget
# has stops at that line while running.
printf 'wait 0.1\nclick\n' >unreadable.txt
printf 'wait 0.1\nclick nowhere/at/all\nquit\n' >unknown.txt
printf 'expect-text gallery/dialog-input/field someone@example.com\n' >expect.txt
cases=(
  "unreadable.txt|unreadable.txt:2: click needs a control's name"
  "unknown.txt|unknown.txt:2: no control is named nowhere/at/all"
  "expect.txt|expect.txt:1: gallery/dialog-input/field shows \"jürgen.weiß@example.com\", not \"someone@example.com\""
  "missing.txt|missing.txt: cannot be read"
)
for entry in "${cases[@]}"; do
  file=${entry%%|*}
  message=${entry#*|}
  xvfb-run -a -s "-screen 0 1280x720x24" "$app" --gallery --play "$file" >out.txt 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "$file ended with $status instead of 2"
  grep -qF "sparescope: $message" out.txt || fail "$file: no \"$message\" in: $(cat out.txt)"
done
exit $failed
