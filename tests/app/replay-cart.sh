#!/usr/bin/env bash
# An order from the application under Xvfb to the demo catalogue server: parts picked in the
# view and added to the cart, the order sent with a mail address, and the mail looked up in the
# server's outbox with both lines and their amounts.
#   replay-cart.sh SPARESCOPE SERVER SCRIPT LEAK_SUPPRESSIONS
source "$(dirname "$0")/../support/app-test.sh" "$1" "$2" "$4"
script=$3

start_server
run_app cart 1280x720 96 --view "http://127.0.0.1:$port/company/Demo/gear-pump/data" \
  --play "$script" --model-name "Gear pump GP-200 with drive motor" --order-mail "[sender]" \
  --mail-required yes
status=$app_status
[ "$status" -eq 0 ] || fail "the replay ended with $status: $(tail -5 cart.out)"
mails=("$work"/demo/outbox/order-*.eml)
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
[ "$failed" -eq 0 ] || { echo "--- application"; tail -20 cart.out; }
finish
