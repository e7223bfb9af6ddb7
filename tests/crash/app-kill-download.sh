#!/usr/bin/env bash
# The application under Xvfb, killed with SIGKILL in the middle of downloading a model for
# offline use (at the pause point after its third stored file); the next start lists no local
# model, leaves nothing of the download behind and still has the login saved before the kill.
#   app-kill-download.sh SPARESCOPE SPARESCOPE_SERVER SCRIPT_DIR LEAK_SUPPRESSIONS
set -uo pipefail
app=$1
server=$2
scripts=$3
export LSAN_OPTIONS="suppressions=$4${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
server_pid=
run_pid=
cleanup() {
  for pid in $run_pid $server_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
export SPARESCOPE_HOME="$work/home"
cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "FAILED: no free port"; exit 1; }
"$server" --demo --data "$work/demo" --port "$port" >server.txt 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null &&
    [ -f "$work/demo/company/Demo/gear-pump/data/000.gz" ]; then
    break
  fi
  sleep 0.1
done

point=download-stored:3
SPARESCOPE_PASSWORD=demo SPARESCOPE_PAUSE_AT=$point xvfb-run -a -s "-screen 0 1280x720x24" \
  "$app" --server "http://127.0.0.1:$port" --login Demo demo \
  --play "$scripts/app-kill-download.txt" >download.txt 2>&1 &
run_pid=$!
for _ in $(seq 1 1200); do
  grep -q "Paused at $point" download.txt && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.05
done
if grep -q "Paused at $point" download.txt; then
  # The application is the child of xvfb-run that bears its name.
  app_pid=$(pgrep -P "$run_pid" -x "$(basename "$app" | cut -c1-15)")
  if [ -n "$app_pid" ]; then
    kill -KILL "$app_pid"
  else
    fail "no application process below xvfb-run $run_pid"
  fi
else
  fail "the application never paused at $point: $(tail -20 download.txt)"
fi
wait "$run_pid" 2>/dev/null
run_pid=

offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
[ "$failed" -eq 0 ] && { [ -f "$offline/gear-pump/.download-incomplete" ] ||
  fail "the killed run left no unfinished download to clean up: $(ls -a "$offline")"; }

xvfb-run -a -s "-screen 0 1280x720x24" "$app" --server "http://127.0.0.1:$port" \
  --play "$scripts/app-next-start.txt" >start.txt 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the next start ended with $status: $(tail -20 start.txt)"
grep -q "Removed the unfinished download of Gear pump GP-200 with drive motor" start.txt ||
  fail "the next start did not remove the unfinished download"
if grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null; then
  fail "menu.xml still lists the unfinished model"
fi
left=$(cd "$offline" && ls -A | grep -v -x -e menu.xml)
[ -z "$left" ] || fail "left in the offline folder: $left"
exit $failed
