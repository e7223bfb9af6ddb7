#!/usr/bin/env bash
# Load benchmark of sparescope-server on loopback, with nginx serving the same files as the
# reference:
#   bench/server/run.sh [seconds, default 20] [connections, default 16]
# Builds sparescope-server and sparescope-bench-model in build/release (configured as ./test
# does when missing; SPARESCOPE_BUILD_DIR names another build folder), makes a fresh data
# folder in build/bench-server (SPARESCOPE_BENCH_DIR names another) with one account and two
# published models, starts both servers on 127.0.0.1 and free ports, and runs wrk:
#   catalogue  GET /Apps/qvlme.php with a valid login, against sparescope-server
#   files      GETs of 000.gz, info.xml and the preview of both models, against each server
# Prints requests/s, p99 latency, transfer rate and errors per run, and the file GETs of
# sparescope-server as ratios to nginx. Exits non-zero when any run had an error (a socket
# error, a status of 400 or more, or a catalogue answer without entries). Needs wrk and nginx:
# bash scripts/install-deps.sh --bench.
set -euo pipefail

seconds=${1:-20}
connections=${2:-16}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$connections" =~ ^[1-9][0-9]*$ ]]; then
  echo "Usage: bench/server/run.sh [seconds] [connections]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"
build=${SPARESCOPE_BUILD_DIR:-build/release}
bench=${SPARESCOPE_BENCH_DIR:-build/bench-server}

for tool in wrk nginx curl; do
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
threads=$((connections < 4 ? connections : 4))
# The application waits far longer for an answer; 10 s keeps slow answers measured rather
# than counted as time-outs, and any answer slower than that is still an error.
wrk_options=(--latency --timeout 10s -t "$threads" -c "$connections" -d "${seconds}s")

run_wrk() {
  local name=$1 url=$2 script=$3
  echo "wrk: $name ($connections connections, ${seconds} s)" >&2
  wrk "${wrk_options[@]}" -s "$script" "$url" > "$bench/results/$name.txt" 2>&1 || {
    echo "run.sh: wrk failed for $name:" >&2
    cat "$bench/results/$name.txt" >&2
    return 1
  }
}

export BENCH_COMPANY=$company BENCH_USER=$user BENCH_PASSWORD=$password
export BENCH_PATHS=$file_paths
run_wrk catalogue "http://127.0.0.1:$server_port" "$here/catalogue.lua"
run_wrk files-sparescope "http://127.0.0.1:$server_port" "$here/files.lua"
run_wrk files-nginx "http://127.0.0.1:$nginx_port" "$here/files.lua"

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

read -r cat_rps cat_p99 cat_mb cat_err cat_n <<< "$(parse "$bench/results/catalogue.txt")"
read -r sps_rps sps_p99 sps_mb sps_err sps_n <<< "$(parse "$bench/results/files-sparescope.txt")"
read -r ngx_rps ngx_p99 ngx_mb ngx_err ngx_n <<< "$(parse "$bench/results/files-nginx.txt")"

unreadable=0
for value in "$cat_rps" "$sps_rps" "$ngx_rps"; do
  if [ "$value" = "unreadable" ]; then
    unreadable=1
  fi
done
if [ "$unreadable" -eq 1 ]; then
  echo "run.sh: a wrk report could not be read (see $bench/results)" >&2
  exit 1
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

{
  echo
  echo "sparescope-server load on 127.0.0.1: ${seconds} s per run, $connections connections," \
    "$threads wrk threads"
  echo "files: $(echo "$file_paths" | wc -w) paths in turn (000.gz, info.xml, preview of two models)"
  echo
  printf '%-22s %12s %10s %10s %10s %8s\n' run requests "req/s" "p99 ms" "MB/s" errors
  printf '%-22s %12s %10s %10s %10s %8s\n' "catalogue (server)" "$cat_n" "$cat_rps" "$cat_p99" \
    "$cat_mb" "$cat_err"
  printf '%-22s %12s %10s %10s %10s %8s\n' "files (server)" "$sps_n" "$sps_rps" "$sps_p99" \
    "$sps_mb" "$sps_err"
  printf '%-22s %12s %10s %10s %10s %8s\n' "files (nginx)" "$ngx_n" "$ngx_rps" "$ngx_p99" \
    "$ngx_mb" "$ngx_err"
  echo
  echo "files, sparescope-server / nginx: req/s $(ratio "$sps_rps" "$ngx_rps")," \
    "p99 latency $(ratio "$sps_p99" "$ngx_p99"), MB/s $(ratio "$sps_mb" "$ngx_mb")"
  echo "wrk reports: $bench/results"
} | tee "$bench/results/summary.txt"

if [ "$cat_err" -ne 0 ] || [ "$sps_err" -ne 0 ] || [ "$ngx_err" -ne 0 ]; then
  echo "run.sh: errors in a run (see $bench/results)" >&2
  exit 1
fi
