#!/usr/bin/env bash
# The application as a phone runs it, on the desktop: --touch (fingers only) in an OpenGL ES
# 3.0 context (--gles) at 1080x2340 and 440 pixels per inch under Xvfb, against the demo
# catalogue server, driven by a replay of touch actions. The screenshots are measured: the
# drag turns the model, the upright pinch brings it closer, the sideways spread explodes it,
# the double tap selects a part (green), and the cart shows that part's turning preview. The
# log shows the on-screen keyboard's requests; a mouse action in the same mode is refused.
#   replay-touch.sh SPARESCOPE SERVER SCREENSHOT_PIXELS SCRIPT LEAK_SUPPRESSIONS
set -uo pipefail
app=$1
server=$2
pixels=$3
script=$4
export LSAN_OPTIONS="suppressions=$5${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# A free port: the server is started on random ones until one is free.
port=
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((20000 + RANDOM % 40000))
  "$server" --demo --data "$work/data" --port "$candidate" >server.log 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q "serving .* on http://127.0.0.1:$candidate" server.log && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "serving .* on http://127.0.0.1:$candidate" server.log; then
    port=$candidate
    break
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done
[ -n "$port" ] || { echo "FAILED: the server did not start: $(cat server.log)"; exit 1; }

export SPARESCOPE_HOME="$work/home"
unset SPARESCOPE_PASSWORD
phone=(--touch --gles --size 1080x2340 --dpi 440)
xvfb-run -a -s "-screen 0 1080x2340x24" "$app" --server "http://127.0.0.1:$port" \
  --login Demo demo "${phone[@]}" --play "$script" >out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the replay ended with $status: $(tail -5 out.txt)"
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
xvfb-run -a -s "-screen 0 1080x2340x24" "$app" --server "http://127.0.0.1:$port" \
  "${phone[@]}" --play mouse.txt >mouse-out.txt 2>&1
status=$?
[ "$status" -eq 2 ] && grep -q "mouse.txt:2: click is a mouse action" mouse-out.txt ||
  fail "a click with --touch was not refused (status $status): $(tail -3 mouse-out.txt)"

if [ "$failed" -ne 0 ]; then
  echo "--- application"
  tail -20 out.txt
  echo "--- server"
  tail -20 server.log
fi
exit "$failed"
