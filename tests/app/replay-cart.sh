#!/usr/bin/env bash
# An order from the application under Xvfb to the demo catalogue server: parts picked in the
# view and added to the cart, the order sent with a mail address, and the mail looked up in the
# server's outbox with both lines and their amounts.
#   replay-cart.sh SPARESCOPE SERVER SCRIPT LEAK_SUPPRESSIONS
set -uo pipefail
app=$1
server=$2
script=$3
export LSAN_OPTIONS="suppressions=$4${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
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

# A free port: the server is started on random ones until one is free.
port=
for _ in 1 2 3 4 5 6 7 8; do
  candidate=$((20000 + RANDOM % 40000))
  "$server" --demo --data "$work/data" --port "$candidate" >server.log 2>&1 &
  pid=$!
  for _ in $(seq 100); do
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
xvfb-run -a -s "-screen 0 1280x720x24" "$app" \
  --view "http://127.0.0.1:$port/company/Demo/gear-pump/data" --play "$script" \
  --model-name "Gear pump GP-200 with drive motor" --order-mail "[sender]" \
  --mail-required yes >out.txt 2>&1
status=$?
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
[ "$status" -eq 0 ] || fail "the replay ended with $status: $(tail -5 out.txt)"
mails=("$work"/data/outbox/order-*.eml)
[ "${#mails[@]}" -eq 1 ] && [ -f "${mails[0]}" ] || fail "not one mail in the outbox: ${mails[*]}"
if [ "$failed" -eq 0 ]; then
  mail=${mails[0]}
  grep -q "^To: buyer@example.org" "$mail" || fail "the mail is not to the buyer: $(head -5 "$mail")"
  grep -q "^Subject: Order from buyer@example.org" "$mail" || fail "the subject is wrong"
  # The plain text part: position, quantity, number and description per line.
  awk '/^Content-Type: text\/plain/ {inside = 1; next} inside && /^--/ {exit}
       inside && NF && !/^Content-/ {print}' "$mail" | tr -d '\r' | base64 -d | tr -d '\r' >text.txt
  grep -qP "^0\t2\tGP200-0021\tPressure relief valve 16 bar$" text.txt ||
    fail "no line of 2 relief valves: $(cat text.txt)"
  grep -qP "^1\t1\tGP200-0022\tPressure gauge 0-25 bar, glycerine filled$" text.txt ||
    fail "no line of 1 pressure gauge: $(cat text.txt)"
  [ "$(grep -cP '^\d+\t' text.txt)" -eq 2 ] || fail "not two item lines: $(cat text.txt)"
fi
if [ "$failed" -ne 0 ]; then
  echo "--- application"
  tail -20 out.txt
  echo "--- server"
  tail -20 server.log
fi
exit "$failed"
