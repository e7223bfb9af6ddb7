#!/usr/bin/env bash
# ./run's options, checked without installing or building anything: --help lists them, and
# --dry-run prints what the options make of the server, the data folder, the language and the
# application's own options.
#   run-options.sh RUN
set -uo pipefail
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
expect_line() {  # OUTPUT PATTERN WHAT
  grep -qE "$2" <<<"$1" || fail "$3: $1"
}

help=$("$run" --help) || fail "--help ended with $?"
for option in --server --data --lang --port --dry-run --size --touch --gles --dpi --play; do
  grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done

export SPARESCOPE_HOME="$work/home"
out=$("$run" --dry-run --port 9123) || fail "--dry-run ended with $?"
expect_line "$out" "^data: $work/home\$" "the data folder is not SPARESCOPE_HOME"
expect_line "$out" "^server: .*sparescope-server --demo --data $work/home/demo-server --port 9123\$" \
  "no demo server on the port"
expect_line "$out" "^application: .*sparescope --server http://127.0.0.1:9123 --login Demo demo\$" \
  "the application is not logged in to the demo server"

out=$("$run" --dry-run --server https://catalogue.example:8443 --data "$work/other" --lang de \
  --touch --size 1080x2340 -- --dpi 440) || fail "--dry-run with options ended with $?"
grep -q "^server:" <<<"$out" && fail "a local server is started beside --server: $out"
expect_line "$out" "^data: $work/other\$" "--data is not the data folder"
expect_line "$out" \
  "^application: .*sparescope --server https://catalogue.example:8443 --touch --size 1080x2340 --dpi 440 --lang de\$" \
  "the application's options are not passed on"
[ -e "$work/other" ] && fail "--dry-run made the data folder"

out=$("$run" --dry-run -- --version) || fail "--dry-run -- --version ended with $?"
grep -q "^server:" <<<"$out" && fail "--version starts a server: $out"
expect_line "$out" "^application: .*sparescope --version\$" "--version is not passed on"

for bad in "--lang fr|--lang wants de or en, not fr" \
  "--server ftp://x|--server wants an http:// or https:// URL, not ftp://x" \
  "--port 70000|--port wants a port number of 1..65535, not 70000" "--data|--data needs a value"; do
  args=${bad%%|*}
  message=${bad#*|}
  # shellcheck disable=SC2086
  err=$("$run" --dry-run $args 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] && grep -qF "run: $message" <<<"$err" ||
    fail "./run $args: status $status, $err"
done
exit "$failed"
