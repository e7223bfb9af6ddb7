#!/usr/bin/env bash
# The user's journey end to end: the application in an Xvfb window against the demo catalogue
# server, driven by replays. Checks what the user sees (texts of the controls, screenshots by
# their pixels) and what the server received (its outbox mail, its log), then, with the server
# stopped, opens the downloaded model from "Local" and deletes it.
#   journey.sh SPARESCOPE SPARESCOPE_SERVER LEAK_SUPPRESSIONS SHOTS_DIR
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
shots=$4
scripts=$e2e_dir

start_server
run_app online 1280x720 96 --server "http://127.0.0.1:$port" --login Demo demo \
  --play "$scripts/journey-online.txt"
expect_app online

# A wrong password: the user is told, and the menu stays usable.
expect_texts wrong-login.txt "Could not verify current credentials (no data)!"
grep -qF "Failed to load offline and online data" wrong-login.txt &&
  fail "a wrong password is blamed on the connection"
server_saw "GET /Apps/check_credentials.php" || fail "no credentials check reached the server"
# The tiles, the picked part in green (red before), the drawing's page, the orbit.
pixels share viewer.png 895 335 940 405 red 0.3 || fail "the relief valve is not red before the pick"
pixels share selected.png 895 335 940 405 green 0.3 || fail "the picked relief valve is not green"
pixels share selected.png 895 335 940 405 red 0 0.02 || fail "the picked relief valve is still red"
expect_texts properties.txt "<b>Opening pressure: </b><i><color=grey>16 bar</color></i>"
expect_texts properties.txt "<b>Material: </b><i><color=grey>Brass / steel</color></i>"
expect_texts pdf.txt "1/2"
pixels share pdf.png 200 60 1100 640 white 0.8 || fail "no PDF page is shown"
pixels differ before-orbit.png orbit.png 330 40 1270 680 0.05 || fail "the drag did not turn the model"
# The search: the motor's sub-model is found, with its icon in the tree.
expect_texts search-field.txt "German name"
expect_texts search.txt "1 assemblies found!"
pixels share tree.png 70 70 92 92 orange 0 0.01 || fail "a search icon before the search"
pixels share search.png 70 70 92 92 orange 0.05 || fail "no search icon on the found sub-model"
server_saw "GET /Apps/search_xml.php" || fail "the search did not reach the server"

# The order: one mail in the outbox, to the address given, with both lines and their amounts.
mails=("$work"/demo/outbox/order-*.eml)
if [ "${#mails[@]}" -ne 1 ] || [ ! -f "${mails[0]}" ]; then
  fail "not one mail in the outbox: ${mails[*]}"
else
  mail=${mails[0]}
  grep -q "^To: buyer@example.org" "$mail" || fail "the mail is not to the buyer: $(head -5 "$mail")"
  awk '/^Content-Type: text\/plain/ {inside = 1; next} inside && /^--/ {exit}
       inside && NF && !/^Content-/ {print}' "$mail" | tr -d '\r' | base64 -d | tr -d '\r' >mail.txt
  grep -qP "^0\t2\tGP200-0021\tPressure relief valve 16 bar$" mail.txt ||
    fail "no line of 2 relief valves: $(cat mail.txt)"
  grep -qP "^1\t1\tGP200-0022\tPressure gauge 0-25 bar, glycerine filled$" mail.txt ||
    fail "no line of 1 pressure gauge: $(cat mail.txt)"
  [ "$(grep -cP '^\d+\t' mail.txt)" -eq 2 ] || fail "not two item lines: $(cat mail.txt)"
fi
expect_texts downloaded.txt "Download complete!"
offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
[ -f "$offline/gear-pump/data/000.gz" ] || fail "the model was not downloaded"
grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null || fail "menu.xml does not list it"

# The server stops; the application starts again against port 1, where nothing listens (the
# freed port may meanwhile serve a test running beside this one).
stop_server
run_app local 1280x720 96 --server "http://127.0.0.1:1" --play "$scripts/journey-local.txt"
expect_app local
pixels share local-model.png 330 40 1270 680 light 0 0.9 || fail "no model is drawn from Local"
expect_texts delete.txt "Are you sure you want to remove this model?"
expect_texts deleted.txt "Model Gear pump GP-200 with drive motor has been removed!"
[ ! -e "$offline/gear-pump" ] || fail "the deleted model is still on the device"
grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null && fail "menu.xml still lists the deleted model"

mkdir -p "$shots"
for shot in login wrong-login tiles folders model-chosen viewer selected properties documents pdf \
  cart order orbit sub-model tree search downloaded local local-model delete deleted; do
  cp "$shot.png" "$shots/$shot.png" 2>/dev/null || fail "no screenshot $shot.png"
done
finish
