#!/usr/bin/env bash
# The application under Xvfb, killed with SIGKILL in the middle of downloading a model for
# offline use (at the pause point after its third stored file); the next start lists no local
# model, leaves nothing of the download behind and still has the login saved before the kill.
#   app-kill-download.sh SPARESCOPE SPARESCOPE_SERVER SCRIPT_DIR LEAK_SUPPRESSIONS
source "$(dirname "$0")/../support/app-test.sh" "$1" "$2" "$4"
scripts=$3

start_server
point=download-stored:3
SPARESCOPE_PASSWORD=demo SPARESCOPE_PAUSE_AT=$point xvfb-run -a -s "-screen 0 1280x720x24" \
  "$test_app" --server "http://127.0.0.1:$port" --login Demo demo \
  --play "$scripts/app-kill-download.txt" >download.txt 2>&1 &
run_pid=$!
extra_pids+=("$run_pid")
for _ in $(seq 1 1200); do
  grep -q "Paused at $point" download.txt && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.05
done
if grep -q "Paused at $point" download.txt; then
  # The application is the child of xvfb-run that bears its name.
  app_pid=$(pgrep -P "$run_pid" -x "$(basename "$test_app" | cut -c1-15)")
  if [ -n "$app_pid" ]; then
    kill -KILL "$app_pid"
  else
    fail "no application process below xvfb-run $run_pid"
  fi
else
  fail "the application never paused at $point: $(tail -20 download.txt)"
fi
wait "$run_pid" 2>/dev/null

offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
[ "$failed" -eq 0 ] && { [ -f "$offline/gear-pump/.download-incomplete" ] ||
  fail "the killed run left no unfinished download to clean up: $(ls -a "$offline")"; }

run_app start 1280x720 96 --server "http://127.0.0.1:$port" --play "$scripts/app-next-start.txt"
status=$app_status
[ "$status" -eq 0 ] || fail "the next start ended with $status: $(tail -20 start.out)"
grep -q "Removed the unfinished download of Gear pump GP-200 with drive motor" start.out ||
  fail "the next start did not remove the unfinished download"
if grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null; then
  fail "menu.xml still lists the unfinished model"
fi
left=$(cd "$offline" && ls -A | grep -v -x -e menu.xml)
[ -z "$left" ] || fail "left in the offline folder: $left"
finish
