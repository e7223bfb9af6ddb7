#!/usr/bin/env bash
# The application under Xvfb against the real demo server, driven by replay scripts: log in,
# open a folder and a model, view it, back to the menu, download it for offline use; then, with
# the server stopped, open it from "Local".
#   replay-menu.sh SPARESCOPE SPARESCOPE_SERVER SCRIPT_DIR LEAK_SUPPRESSIONS
source "$(dirname "$0")/../support/app-test.sh" "$1" "$2" "$4"
scripts=$3

start_server
run_app download 1280x720 96 --server "http://127.0.0.1:$port" --login Demo demo \
  --play "$scripts/replay-menu-download.txt"
status=$app_status
[ "$status" -eq 0 ] || fail "the download replay ended with $status: $(tail -20 download.out)"
offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
[ -f "$offline/gear-pump/data/000.gz" ] || fail "the model was not downloaded"
grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null || fail "menu.xml does not list it"

stop_server
# The server is gone: port 1, where nothing listens (the freed port may meanwhile serve a test
# running beside this one).
run_app local 1280x720 96 --server "http://127.0.0.1:1" --play "$scripts/replay-menu-local.txt"
status=$app_status
[ "$status" -eq 0 ] || fail "the local replay ended with $status: $(tail -20 local.out)"
[ -s local-model.png ] || fail "the replay wrote no screenshot"
finish
