#!/usr/bin/env bash
# Load and attack benchmark of sparescope-server on loopback, with nginx serving the same
# files as the reference, measured in the same run:
#   bench/server/run.sh [seconds per run, default 10]
# Builds sparescope-server and sparescope-bench-model in build/release (configured as ./test
# does when missing; SPARESCOPE_BUILD_DIR names another build folder), makes a fresh data
# folder in build/bench-server (SPARESCOPE_BENCH_DIR names another) with one account, two
# published models and three plain files (11 bytes, 1 KB, 1 MB), starts both servers on
# 127.0.0.1 and free ports, and runs wrk at 16 and at 500 connections:
#   files      GETs of each plain file, against each server
#   catalogue  GET /Apps/qvlme.php with a valid (cached) login against sparescope-server, and
#              the same answer saved as a file, against nginx
#   models     GETs of 000.gz, info.xml and the preview of both models, against each server
# then the attack: 1,000 slow connections (a header line every 2 s) and 100 workers sending
# wrong-password logins (attack.py), while probe.py measures a plain file GET paced at 200
# a second (and, in a second round, wrk at full speed) and the server's resident memory is
# sampled.
# Prints requests/s, p99 latency and errors per run, sparescope-server / nginx ratios, the
# attack's p99 and peak memory. Exits non-zero when a run had an error (a socket error, a
# status of 400 or more, or a catalogue answer without entries). Needs wrk, nginx and
# python3: bash scripts/install-deps.sh --bench.
set -euo pipefail

seconds=${1:-10}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "Usage: bench/server/run.sh [seconds]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"
build=${SPARESCOPE_BUILD_DIR:-build/release}
bench=${SPARESCOPE_BENCH_DIR:-build/bench-server}

for tool in wrk nginx curl python3; do
  if ! command -v "$tool" > /dev/null && ! [ -x "/usr/sbin/$tool" ]; then
    echo "run.sh: $tool is missing; run: bash scripts/install-deps.sh --bench" >&2
    exit 2
  fi
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

# --- build -------------------------------------------------------------------------------
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2" \
    "-DCMAKE_C_FLAGS_RELEASE=-O2" -DSPARESCOPE_WERROR=ON
fi
cmake --build "$build" -j "$(nproc)" --target sparescope-server sparescope-bench-model
server_bin="$build/server/sparescope-server"
model_bin="$build/bench/server/sparescope-bench-model"

# --- data folder ---------------------------------------------------------------------------
mkdir -p "$bench"
bench=$(cd "$bench" && pwd)
data="$bench/data"
rm -rf "$data" "$bench/models" "$bench/nginx" "$bench/results"
mkdir -p "$bench/models" "$bench/nginx/tmp" "$bench/results"

company=Bench
user=loadtest
# A fresh password each run; it reaches the server through stdin, not the command line.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')

"$model_bin" "$bench/models/pump-housing" 28
"$model_bin" "$bench/models/conveyor-frame" 12
printf '%s\n' "$password" | "$server_bin" --data "$data" --add-account "$company" "$user" - \
  > "$bench/results/setup.log" 2>&1
"$server_bin" --data "$data" --publish "$bench/models/pump-housing" --company "$company" \
  >> "$bench/results/setup.log" 2>&1
"$server_bin" --data "$data" --publish "$bench/models/conveyor-frame" --company "$company" \
  --folder "Machines/Transport" >> "$bench/results/setup.log" 2>&1

# Plain files of three sizes, and settings: wrk opens its 500 connections from one address.
static="$data/company/$company/static"
mkdir -p "$static"
head -c 11 /dev/urandom > "$static/tiny.bin"
head -c 1024 /dev/urandom > "$static/kb.bin"
head -c 1048576 /dev/urandom > "$static/mb.bin"
# nginx runs without an access log; so does the server.
printf '{"maxConnectionsPerAddress": 2048, "requestLog": false}\n' > "$data/server.json"

file_paths=""
for model in pump-housing conveyor-frame; do
  for file in data/000.gz data/info.xml "$model.png"; do
    if [ ! -f "$data/company/$company/$model/$file" ]; then
      echo "run.sh: publishing left no $model/$file (see $bench/results/setup.log)" >&2
      exit 1
    fi
    file_paths+="/company/$company/$model/$file "
  done
done

# --- servers -------------------------------------------------------------------------------
server_pid=""
nginx_pid=""

stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2> /dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
}

cleanup() {
  stop "$server_pid"
  stop "$nginx_pid"
  wait 2> /dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A port nobody listens on now; the start below retries when it was taken meanwhile.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "run.sh: no free port found" >&2
  return 1
}

# Waits until url answers 200, as long as the process lives; at most 15 s.
wait_ready() {
  local pid=$1 url=$2
  for _ in $(seq 150); do
    if ! kill -0 "$pid" 2> /dev/null; then
      return 1
    fi
    if curl -fsS -o /dev/null --max-time 2 "$url" 2> /dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

probe="/company/$company/pump-housing/data/info.xml"

for _ in 1 2 3; do
  server_port=$(free_port)
  "$server_bin" --data "$data" --bind 127.0.0.1 --port "$server_port" \
    > "$bench/results/server.log" 2>&1 &
  server_pid=$!
  if wait_ready "$server_pid" "http://127.0.0.1:$server_port$probe"; then
    break
  fi
  stop "$server_pid"
  server_pid=""
done
if [ -z "$server_pid" ]; then
  echo "run.sh: sparescope-server did not start (see $bench/results/server.log)" >&2
  exit 1
fi

# nginx as the reference: the same folder tree as root, so the same URLs name the same
# files; everything it writes stays in the bench folder.
nginx_user=""
if [ "$(id -u)" -eq 0 ]; then
  # A master run as root would hand the workers to "nobody"; keep them as the current user.
  nginx_user="user $(id -un) $(id -gn);"
fi
for _ in 1 2 3; do
  nginx_port=$(free_port)
  cat > "$bench/nginx/nginx.conf" << EOF
$nginx_user
worker_processes auto;
pid $bench/nginx/nginx.pid;
error_log $bench/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  types {
    application/gzip gz;
    application/xml xml;
    image/png png;
    application/pdf pdf;
    text/plain txt;
  }
  default_type application/octet-stream;
  client_body_temp_path $bench/nginx/tmp/body;
  proxy_temp_path $bench/nginx/tmp/proxy;
  fastcgi_temp_path $bench/nginx/tmp/fastcgi;
  uwsgi_temp_path $bench/nginx/tmp/uwsgi;
  scgi_temp_path $bench/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    server_name localhost;
    root $data;
    location /company/ { }
    location / { return 404; }
  }
}
EOF
  "$nginx_bin" -p "$bench/nginx/" -e "$bench/nginx/error.log" -c "$bench/nginx/nginx.conf" \
    -g "daemon off;" > "$bench/results/nginx.log" 2>&1 &
  nginx_pid=$!
  if wait_ready "$nginx_pid" "http://127.0.0.1:$nginx_port$probe"; then
    break
  fi
  stop "$nginx_pid"
  nginx_pid=""
done
if [ -z "$nginx_pid" ]; then
  echo "run.sh: nginx did not start (see $bench/nginx/error.log)" >&2
  exit 1
fi

# --- load ----------------------------------------------------------------------------------
# The answer of a cached login, as a file for nginx.
login="/Apps/qvlme.php?company=$company&user=$user&password=$password"
curl -fsS -o "$static/catalogue.json" "http://127.0.0.1:$server_port$login"
if [ "$(head -c 2 "$static/catalogue.json")" != "[{" ]; then
  echo "run.sh: the catalogue answer holds no entries" >&2
  exit 1
fi

# The application waits far longer for an answer; 10 s keeps slow answers measured rather
# than counted as time-outs, and any answer slower than that is still an error.
run_wrk() {
  local name=$1 connections=$2 url=$3 script=${4:-}
  local threads=$((connections < 4 ? connections : 4))
  local options=(--latency --timeout 10s -t "$threads" -c "$connections" -d "${seconds}s")
  if [ -n "$script" ]; then
    options+=(-s "$script")
  fi
  echo "wrk: $name ($connections connections, ${seconds} s)" >&2
  wrk "${options[@]}" "$url" > "$bench/results/$name.txt" 2>&1 || {
    echo "run.sh: wrk failed for $name:" >&2
    cat "$bench/results/$name.txt" >&2
    return 1
  }
}

export BENCH_COMPANY=$company BENCH_USER=$user BENCH_PASSWORD=$password
export BENCH_PATHS=$file_paths
sps="http://127.0.0.1:$server_port"
ngx="http://127.0.0.1:$nginx_port"
for c in 16 500; do
  for f in tiny kb mb; do
    run_wrk "$f-sparescope-$c" "$c" "$sps/company/$company/static/$f.bin"
    run_wrk "$f-nginx-$c" "$c" "$ngx/company/$company/static/$f.bin"
  done
  run_wrk "catalogue-sparescope-$c" "$c" "$sps" "$here/catalogue.lua"
  run_wrk "catalogue-nginx-$c" "$c" "$ngx/company/$company/static/catalogue.json"
  run_wrk "models-sparescope-$c" "$c" "$sps" "$here/files.lua"
  run_wrk "models-nginx-$c" "$c" "$ngx" "$here/files.lua"
done

# --- attack --------------------------------------------------------------------------------
# Two phases under the same attack: a paced probe (200 GETs a second over 16 connections:
# the latency a client sees), then wrk at full speed (the throughput left).
attack_seconds=$((seconds < 20 ? 20 : seconds))
rss_file="$bench/results/attack-rss.txt"
: > "$rss_file"
sample_rss() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ] && kill -0 "$server_pid" 2> /dev/null; do
    awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status" >> "$rss_file" 2> /dev/null || true
    sleep 0.2
  done
}
attack_phase() {
  local name=$1
  sample_rss $((attack_seconds + 4)) &
  local sampler=$!
  python3 "$here/attack.py" "$server_port" "$((attack_seconds + 3))" 1000 100 "$company" \
    > "$bench/results/attack-$name.txt" 2>&1 &
  local attacker=$!
  # The slow connections and the logins start first.
  sleep 2
  if [ "$name" = probe ]; then
    python3 "$here/probe.py" "$server_port" "$attack_seconds" 200 \
      "/company/$company/static/tiny.bin" > "$bench/results/probe-attack.txt" 2>&1
  else
    local saved=$seconds
    seconds=$attack_seconds
    run_wrk "attack-file-sparescope" 16 "$sps/company/$company/static/tiny.bin"
    seconds=$saved
  fi
  wait "$attacker" || {
    echo "run.sh: attack.py failed:" >&2
    cat "$bench/results/attack-$name.txt" >&2
    exit 1
  }
  wait "$sampler" || true
}
python3 "$here/probe.py" "$server_port" 10 200 "/company/$company/static/tiny.bin" \
  > "$bench/results/probe-quiet.txt" 2>&1
attack_phase probe
attack_phase wrk
peak_rss_mb=$(awk 'BEGIN { m = 0 } { if ($1 > m) m = $1 } END { printf "%.0f", m / 1024 }' "$rss_file")
probe_p99=$(sed -n 's/.* p99 \([0-9.]*\) ms.*/\1/p' "$bench/results/probe-attack.txt")
probe_failed=$(sed -n 's/.* \([0-9]*\) failed$/\1/p' "$bench/results/probe-attack.txt")
if [ -z "$probe_p99" ] || [ "${probe_failed:-1}" -ne 0 ]; then
  touch "$bench/results/errors"
fi

# --- summary -------------------------------------------------------------------------------
# One line per run: requests/s, p99 in ms, transfer in MB/s, errors, requests.
parse() {
  awk '
    function ms(v) {
      if (v ~ /us$/) { sub(/us$/, "", v); return v / 1000 }
      if (v ~ /ms$/) { sub(/ms$/, "", v); return v + 0 }
      if (v ~ /m$/)  { sub(/m$/, "", v);  return v * 60000 }
      if (v ~ /s$/)  { sub(/s$/, "", v);  return v * 1000 }
      return -1
    }
    function mb(v) {
      if (v ~ /GB$/) { sub(/GB$/, "", v); return v * 1024 }
      if (v ~ /MB$/) { sub(/MB$/, "", v); return v + 0 }
      if (v ~ /KB$/) { sub(/KB$/, "", v); return v / 1024 }
      if (v ~ /B$/)  { sub(/B$/, "", v);  return v / 1048576 }
      return -1
    }
    BEGIN { rps = -1; p99 = -1; transfer = -1; errors = 0; requests = -1 }
    $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    $1 == "Transfer/sec:" { transfer = mb($2) }
    $2 == "requests" && $3 == "in" { requests = $1 }
    $1 == "Socket" && $2 == "errors:" {
      gsub(/,/, "")
      errors += $4 + $6 + $8 + $10
    }
    /^ *Non-2xx or 3xx responses:/ { errors += $NF }
    $1 == "Catalogue" && $2 == "answers:" { errors += $5 }
    END {
      if (rps < 0 || p99 < 0 || requests < 0) { print "unreadable"; exit }
      printf "%.1f %.2f %.2f %d %d\n", rps, p99, transfer, errors, requests
    }' "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b ? "yes" : "NO") }'; }

failed=0
row() {
  local name=$1 file=$2
  local rps p99 mbs errors requests
  read -r rps p99 mbs errors requests <<< "$(parse "$bench/results/$file.txt")"
  if [ "$rps" = "unreadable" ]; then
    echo "run.sh: the wrk report $file could not be read" >&2
    touch "$bench/results/errors"
    return
  fi
  if [ "$errors" -ne 0 ]; then
    touch "$bench/results/errors"
  fi
  printf '%-28s %10s %10s %10s %8s\n' "$name" "$rps" "$p99" "$mbs" "$errors"
  eval "rps_${file//-/_}=$rps"
  eval "p99_${file//-/_}=$p99"
}

{
  echo
  echo "sparescope-server and nginx on 127.0.0.1, ${seconds} s per run, $(nproc) hardware threads"
  echo
  printf '%-28s %10s %10s %10s %8s\n' run "req/s" "p99 ms" "MB/s" errors
  for c in 16 500; do
    for f in tiny kb mb catalogue models; do
      row "$f ours, $c conns" "$f-sparescope-$c"
      row "$f nginx, $c conns" "$f-nginx-$c"
    done
  done
  row "file GET, wrk under attack" "attack-file-sparescope"
  echo
  echo "ours / nginx requests per second (target):"
  for c in 16 500; do
    for f in tiny:0.5 kb:0.5 mb:0.9 catalogue:0.25 models:0; do
      name=${f%%:*}
      target=${f##*:}
      eval "a=\$rps_${name}_sparescope_$c; b=\$rps_${name}_nginx_$c"
      r=$(ratio "$a" "$b")
      if [ "$target" = "0" ]; then
        printf '  %-10s %4s conns: %s\n' "$name" "$c" "$r"
      else
        printf '  %-10s %4s conns: %s (>= %s: %s)\n' "$name" "$c" "$r" "$target" \
          "$(at_least "$r" "$target")"
      fi
    done
  done
  echo
  echo "attack ($attack_seconds s, 1,000 slow connections, 100 wrong-password login workers):"
  echo "  quiet    $(cat "$bench/results/probe-quiet.txt")"
  echo "  attacked $(cat "$bench/results/probe-attack.txt")"
  echo "  file GET p99 under attack ${probe_p99:-?} ms (< 50: $(at_least 50 "${probe_p99:-1000}")), peak resident memory ${peak_rss_mb} MB (< 500: $(at_least 500 "$peak_rss_mb"))"
  echo "  wrk at full speed under attack: p99 ${p99_attack_file_sparescope} ms"
  echo "  $(cat "$bench/results/attack-probe.txt")"
  echo "wrk reports: $bench/results"
} | tee "$bench/results/summary.txt"

if [ "$failed" -ne 0 ] || [ -e "$bench/results/errors" ]; then
  echo "run.sh: errors in a run (see $bench/results)" >&2
  exit 1
fi
