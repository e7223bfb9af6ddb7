#!/usr/bin/env bash
# The application under Xvfb against the real demo server, driven by replay scripts: log in,
# open a folder and a model, view it, back to the menu, download it for offline use; then, with
# the server stopped, open it from "Local".
#   replay-menu.sh SPARESCOPE SPARESCOPE_SERVER SCRIPT_DIR LEAK_SUPPRESSIONS
set -uo pipefail
app=$1
server=$2
scripts=$3
export LSAN_OPTIONS="suppressions=$4${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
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

# A free port: the server binds to port 0 is not offered, so probe from a high random start.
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

unset SPARESCOPE_PASSWORD
xvfb-run -a -s "-screen 0 1280x720x24" "$app" --server "http://127.0.0.1:$port" \
  --login Demo demo --play "$scripts/replay-menu-download.txt" >download.txt 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the download replay ended with $status: $(tail -20 download.txt)"
offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
[ -f "$offline/gear-pump/data/000.gz" ] || fail "the model was not downloaded"
grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null || fail "menu.xml does not list it"

kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
server_pid=
# The server is gone: port 1, where nothing listens (the freed port may meanwhile serve a test
# running beside this one).
xvfb-run -a -s "-screen 0 1280x720x24" "$app" --server "http://127.0.0.1:1" \
  --play "$scripts/replay-menu-local.txt" >local.txt 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the local replay ended with $status: $(tail -20 local.txt)"
[ -s local-model.png ] || fail "the replay wrote no screenshot"
exit $failed
