#!/usr/bin/env bash
# Every screen and dialog in one language at one window size and density: the tour's replay against the
# demo catalogue server, its screenshots kept in SHOTS_DIR, and the texts it shows checked
# (in German: the named controls' German texts, and no English text of the table anywhere).
#   screens.sh SPARESCOPE SPARESCOPE_SERVER LEAK_SUPPRESSIONS TEXT_TABLE en|de WxH SHOTS_DIR DPI
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
table=$4
language=$5
size=$6
shots=$7
dpi=$8

start_server
if [ "$language" = de ]; then
  export LANG=de_DE.UTF-8 LANGUAGE=de
  name=german
else
  export LANG=en_US.UTF-8 LANGUAGE=en
  name=english
fi
run_app tour "$size" "$dpi" --server "http://127.0.0.1:$port" --login Demo demo --dpi "$dpi" \
  --play "$e2e_dir/tour.txt"
expect_app tour
faults=$(pixels_texts "$table" "$name" "$e2e_dir/tour-$language.tsv" .) || fail "$faults"
width=${size%x*}
height=${size#*x}
mkdir -p "$shots"
for shot in [0-9][0-9]-*.png; do
  pixels size "$shot" "$width" "$height" || fail "$shot has the wrong size"
  cp "$shot" "$shots/"
done
[ "$(ls "$shots"/[0-9][0-9]-*.png | wc -l)" -eq 17 ] || fail "not 17 screenshots in $shots"
finish
