#!/usr/bin/env bash
# Network faults during the journey, through a fault proxy in front of the demo catalogue
# server: the catalogue answering 500, a catalogue request that stalls, and the server killed
# while a model downloads. The application tells the user, gives the menu back, never hangs
# or crashes, and works again once the server is back.
#   faults.sh SPARESCOPE SPARESCOPE_SERVER LEAK_SUPPRESSIONS 500|stall|cut
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
scenario=$4

proxy_pid=
# start_proxy ARGS...: the fault proxy in front of the server; sets proxy_port.
start_proxy() {
  rm -f proxy.port
  "$python" "$e2e_dir/faultproxy.py" "$port" proxy.port "$@" >>proxy.log 2>&1 &
  proxy_pid=$!
  extra_pids+=("$proxy_pid")
  for _ in $(seq 100); do
    [ -s proxy.port ] && break
    sleep 0.1
  done
  [ -s proxy.port ] || { echo "FAILED: the fault proxy did not start: $(cat proxy.log)"; exit 1; }
  proxy_port=$(cat proxy.port)
}

start_server
export SPARESCOPE_PASSWORD=demo
case "$scenario" in
  500 | stall)
    if [ "$scenario" = 500 ]; then
      start_proxy --catalogue-500 1
    else
      start_proxy --catalogue-stall 1
      # A short window of the slow-transfer rule, so the stalled request gives up in seconds.
      write_setting HttpRateWindowSeconds 8
    fi
    run_app "$scenario" 1280x720 96 --server "http://127.0.0.1:$proxy_port" --login Demo demo \
      --play "$e2e_dir/faults-$scenario.txt"
    expect_app "$scenario"
    grep -q "^$([ "$scenario" = 500 ] && echo 500 || echo stall) /Apps/qvlme.php" proxy.log ||
      fail "the fault was not served: $(cat proxy.log)"
    expect_texts error.txt "Failed to load offline and online data!"
    if [ "$scenario" = stall ]; then
      # While the request hangs the window is drawn and the toolbar waits.
      pixels share waiting.png 0 0 1280 32 dark 0.5 || fail "no menu drawn during the stall"
    fi
    # The reload asked the server again and got the catalogue.
    [ "$(grep -c '^/Apps/qvlme.php' proxy.log)" -ge 1 ] || fail "no catalogue after the fault"
    ;;
  cut)
    start_proxy --slow-models 40000
    run_app cut 1280x720 96 --server "http://127.0.0.1:$proxy_port" --login Demo demo \
      --play "$e2e_dir/faults-cut.txt" &
    app_pid=$!
    # Once the model file is under way, the server it comes from is killed.
    for _ in $(seq 600); do
      grep -q "^slow /company/Demo/gear-pump/data/000.gz" proxy.log && break
      sleep 0.1
    done
    grep -q "^slow /company/Demo/gear-pump/data/000.gz" proxy.log ||
      fail "the model download did not begin: $(cat proxy.log)"
    sleep 0.5
    kill -9 "$proxy_pid"
    wait "$proxy_pid" 2>/dev/null
    wait "$app_pid"
    app_status=$?
    expect_app cut
    expect_texts error.txt "Download failed!"
    offline="$SPARESCOPE_HOME/Documents/Vantorel/QVLT"
    [ ! -e "$offline/gear-pump" ] || fail "a half model is kept: $(ls -R "$offline/gear-pump")"
    grep -q 'URL="gear-pump"' "$offline/menu.xml" 2>/dev/null && fail "menu.xml lists a half model"
    # The server is back on the same port: the download works.
    start_proxy --port "$proxy_port"
    run_app again 1280x720 96 --server "http://127.0.0.1:$proxy_port" --login Demo demo \
      --play "$e2e_dir/faults-cut.txt"
    expect_app again
    expect_texts error.txt "Download complete!"
    [ -f "$offline/gear-pump/data/000.gz" ] || fail "the model was not downloaded after the fault"
    ;;
  *)
    echo "faults.sh: unknown scenario $scenario"
    exit 2
    ;;
esac
finish
