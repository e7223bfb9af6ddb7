#!/usr/bin/env bash
# The application as a phone runs it, on the desktop: --touch (fingers only) in an OpenGL ES
# 3.0 context (--gles) at 1080x2340 and 440 pixels per inch under Xvfb, against the demo
# catalogue server, driven by a replay of touch actions. The screenshots are measured: the
# drag turns the model, the upright pinch brings it closer, the sideways spread explodes it,
# the double tap selects a part (green), and the cart shows that part's turning preview. The
# log shows the on-screen keyboard's requests; a mouse action in the same mode is refused.
#   replay-touch.sh SPARESCOPE SERVER SCREENSHOT_PIXELS SCRIPT LEAK_SUPPRESSIONS
source "$(dirname "$0")/../support/app-test.sh" "$1" "$2" "$5"
pixels=$3
script=$4

start_server
phone=(--touch --gles --dpi 440)
run_app touch 1080x2340 440 --server "http://127.0.0.1:$port" --login Demo demo "${phone[@]}" \
  --play "$script"
status=$app_status
[ "$status" -eq 0 ] || fail "the replay ended with $status: $(tail -5 touch.out)"
log="$SPARESCOPE_HOME/sparescope.log"
grep -q "Window: OpenGL ES 3.0 context on .*, touch input only" "$log" ||
  fail "no OpenGL ES 3.0 context with touch input: $(grep 'Window:' "$log")"
grep -q "On-screen keyboard requested for a password field" "$log" ||
  fail "the password field asked for no on-screen keyboard"
grep -q "On-screen keyboard dismissed" "$log" || fail "the on-screen keyboard was never dismissed"

# Measures: the view right of the part list and below the toolbar (two rows on this portrait
# phone, and its tooltips), above the status bar.
view=(360 200 1080 2265)
region() { "$pixels" region "$1" "${view[@]}"; }
field() { awk -v name="$1" '{for (i = 1; i < NF; i++) if ($i == name) print $(i + 1)}'; }
if [ "$status" -eq 0 ]; then
  changed=$("$pixels" diff touch-model.png touch-orbit.png "${view[@]}" | field changed)
  [ "${changed:-0}" -gt 50000 ] || fail "the drag did not turn the model ($changed pixels changed)"
  before=$(region touch-orbit.png | field covered)
  after=$(region touch-zoom.png | field covered)
  [ "$((after * 2))" -gt "$((before * 3))" ] ||
    fail "the pinch did not bring the model closer (it covers $before, then $after pixels)"
  before=$(region touch-zoom.png | awk '{print $NF}')
  after=$(region touch-explode.png | awk '{print $NF}')
  [ "$((after * 10))" -gt "$((before * 13))" ] ||
    fail "the sideways spread did not explode the model (its height $before, then $after)"
  before=$(region touch-explode.png | field green)
  after=$(region touch-selected.png | field green)
  [ "$before" -lt 100 ] && [ "$after" -ge 500 ] ||
    fail "the double tap selected nothing (green pixels $before, then $after)"
  preview=$("$pixels" region touch-cart.png 500 1700 1080 2260 | field covered)
  [ "${preview:-0}" -gt 20000 ] || fail "the cart shows no preview of the part ($preview pixels)"
fi

# The mouse is turned away: a click in the same mode ends the replay with a message.
printf 'wait-ready\nclick menu/toolbar/options\nquit\n' >mouse.txt
run_app mouse 1080x2340 440 --server "http://127.0.0.1:$port" "${phone[@]}" --play mouse.txt
status=$app_status
[ "$status" -eq 2 ] && grep -q "mouse.txt:2: click is a mouse action" mouse.out ||
  fail "a click with --touch was not refused (status $status): $(tail -3 mouse.out)"

[ "$failed" -eq 0 ] || { echo "--- application"; tail -20 touch.out; }
finish
