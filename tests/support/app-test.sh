# The shared start of the scripts that drive the real application: a scratch folder that is
# the working directory, the demo catalogue server on a free loopback port, the application in
# an Xvfb window, and checks that name what failed. Everything started here is stopped by the
# EXIT trap, also when a step fails.
#   source app-test.sh SPARESCOPE SPARESCOPE_SERVER LEAK_SUPPRESSIONS
set -uo pipefail

test_app=$1
test_server=$2
export LSAN_OPTIONS="suppressions=$3${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d)
server_pid=
port=
failed=0
# Further processes a script starts (an application in the background, a fault server):
# stopped with the catalogue server.
extra_pids=()

test_cleanup() {
  for pid in "${extra_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  stop_server
  rm -rf "$work"
}
trap test_cleanup EXIT
cd "$work" || exit 1
export SPARESCOPE_HOME="$work/home"
unset SPARESCOPE_PASSWORD

fail() {
  echo "FAILED: $*"
  failed=1
}

# write_setting KEY NUMBER: a whole-number setting in the data folder's store, before the
# application starts (as the program keeps it: key, kind 1 for a number, value).
write_setting() {
  mkdir -p "$SPARESCOPE_HOME"
  python3 - "$SPARESCOPE_HOME/settings.db" "$1" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
           "kind INTEGER NOT NULL, value)")
db.execute("INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?, 1, ?)",
           (sys.argv[2], int(sys.argv[3])))
db.commit()
PY
}

# A free port, tried by connecting: nothing may answer there. Not a promise (another test may
# take it before we bind), so start_server tries again on a clash.
free_port() {
  local candidate
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# Starts `sparescope-server --demo` on the data folder $work/demo (made on the first start) and
# sets port; the log goes to server.log (appended, so a restart keeps the earlier lines).
start_server() {
  local candidate
  for _ in 1 2 3 4 5 6 7 8; do
    candidate=$(free_port) || break
    : >server-start.log
    "$test_server" --demo --data "$work/demo" --port "$candidate" >>server-start.log 2>&1 &
    server_pid=$!
    for _ in $(seq 300); do
      grep -q "serving .* on http://127.0.0.1:$candidate" server-start.log && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q "serving .* on http://127.0.0.1:$candidate" server-start.log; then
      port=$candidate
      # The server goes on writing to server-start.log; server.log collects the runs.
      return 0
    fi
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
  done
  echo "FAILED: the server did not start: $(cat server-start.log)"
  exit 1
}

stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
    cat server-start.log >>server.log 2>/dev/null
  fi
}

# The server's log so far (the running server's lines included).
server_log() {
  cat server.log server-start.log 2>/dev/null || true
}

# server_saw TEXT: the server's log holds TEXT.
server_saw() {
  grep -qF -- "$1" server.log server-start.log 2>/dev/null
}

# run_app NAME WxH DPI ARGS...: the application in an Xvfb screen of that size and density;
# its output goes to NAME.out, its exit status to app_status.
run_app() {
  local name=$1 size=$2 dpi=$3
  shift 3
  xvfb-run -a -s "-screen 0 ${size}x24 -dpi $dpi" timeout -k 10 300 "$test_app" --size "$size" "$@" \
    >"$name.out" 2>&1
  app_status=$?
}

# expect_app NAME: the run ended with exit status 0, else its last lines are shown.
expect_app() {
  if [ "$app_status" -ne 0 ]; then
    fail "$1 ended with $app_status: $(tail -15 "$1.out")"
    return 1
  fi
  return 0
}

# expect_texts FILE TEXT: a texts dump (replay action "texts") shows TEXT on some control.
expect_texts() {
  if ! cut -f2- "$1" 2>/dev/null | grep -qF -- "$2"; then
    fail "$1 shows no \"$2\": $(cut -f2- "$1" 2>/dev/null | head -20 | tr '\n' '|')"
  fi
}

finish() {
  if [ "$failed" -ne 0 ]; then
    echo "--- server"
    server_log | tail -20
    echo "--- application log"
    tail -20 "$SPARESCOPE_HOME/sparescope.log" 2>/dev/null
  fi
  exit "$failed"
}
