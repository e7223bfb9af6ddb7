#!/usr/bin/env bash
# Catalogue requests per second of sparescope-server processes on one PostgreSQL database
# behind nginx (deploy/nginx-sparescope.conf), with one, two and four processes, against one
# process alone on its SQLite file (and that process behind nginx), measured in the same run:
#   bench/server/cluster.sh [seconds per run, default 10]
# Builds sparescope-server and sparescope-bench-model in build/release (SPARESCOPE_BUILD_DIR
# names another build folder), makes everything in build/bench-cluster (SPARESCOPE_BENCH_DIR):
# a PostgreSQL server of its own on a Unix socket there (as "nobody" when run as root), one
# account and two published models in both databases, then runs wrk (4 threads, 64
# connections) on GET /Apps/qvlme.php with a valid (cached) login. Prints requests/s, p99 and
# errors per run and the ratios against the SQLite process; exits non-zero when a run had an
# error. Needs wrk, nginx, PostgreSQL and curl: bash scripts/install-deps.sh --bench.
set -euo pipefail

seconds=${1:-10}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "Usage: bench/server/cluster.sh [seconds]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"
build=${SPARESCOPE_BUILD_DIR:-build/release}
bench=${SPARESCOPE_BENCH_DIR:-build/bench-cluster}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)
for tool in wrk curl; do
  if ! command -v "$tool" > /dev/null; then
    echo "cluster.sh: $tool is missing; run: bash scripts/install-deps.sh --bench" >&2
    exit 2
  fi
done
if [ -z "$pg_bin" ] || ! [ -x /usr/sbin/nginx ]; then
  echo "cluster.sh: PostgreSQL or nginx is missing; run: bash scripts/install-deps.sh" >&2
  exit 2
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2" \
    "-DCMAKE_C_FLAGS_RELEASE=-O2" -DSPARESCOPE_WERROR=ON
fi
cmake --build "$build" -j "$(nproc)" --target sparescope-server sparescope-bench-model
server_bin=$(cd "$build/server" && pwd)/sparescope-server
model_bin="$build/bench/server/sparescope-bench-model"

mkdir -p "$bench"
bench=$(cd "$bench" && pwd)
results="$bench/results"
pg="$bench/pg"
rm -rf "$bench/data" "$bench/sqlite" "$bench/models" "$bench/nginx" "$pg" "$results"
mkdir -p "$bench/models" "$bench/nginx/tmp" "$results" "$pg"
chmod 755 "$bench"

# PostgreSQL refuses to run as root: then its folder and processes are nobody's.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    "$@"
  fi
}
chmod 700 "$pg"
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$pg"
fi

pids=()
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
stop_servers() {
  for pid in "${pids[@]}"; do
    stop "$pid"
  done
  pids=()
  stop "$nginx_pid"
  nginx_pid=""
}
cleanup() {
  stop_servers
  as_pg "$pg_bin/pg_ctl" -D "$pg/data" -m fast -w stop > /dev/null 2>&1 || true
  wait 2> /dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_pg "$pg_bin/initdb" -D "$pg/data" -U sparescope -A trust -E UTF8 --no-sync \
  > "$results/initdb.log" 2>&1
as_pg "$pg_bin/pg_ctl" -D "$pg/data" -l "$pg/postgres.log" -w \
  -o "-k $pg -h '' -c max_connections=200" start > "$results/pg_ctl.log" 2>&1
as_pg "$pg_bin/createdb" -h "$pg" -U sparescope catalogue
db="postgresql:///catalogue?host=$pg&user=sparescope"

company=Bench
user=loadtest
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
"$model_bin" "$bench/models/pump-housing" 28
"$model_bin" "$bench/models/conveyor-frame" 12
for target in postgres sqlite; do
  if [ "$target" = postgres ]; then
    data="$bench/data"
    option=(--database "$db")
  else
    data="$bench/sqlite"
    option=()
  fi
  printf '%s\n' "$password" |
    "$server_bin" --data "$data" "${option[@]}" --add-account "$company" "$user" - \
      >> "$results/setup.log" 2>&1
  "$server_bin" --data "$data" "${option[@]}" --publish "$bench/models/pump-housing" \
    --company "$company" >> "$results/setup.log" 2>&1
  "$server_bin" --data "$data" "${option[@]}" --publish "$bench/models/conveyor-frame" \
    --company "$company" --folder "Machines/Transport" >> "$results/setup.log" 2>&1
done
printf '{"requestLog": false}\n' > "$bench/sqlite/server.json"
printf '{"requestLog": false, "fileRedirect": "/internal-files/", "trustedProxies": ["127.0.0.1"], "maxConnectionsPerAddress": 4096}\n' \
  > "$bench/data/server.json"

free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "cluster.sh: no free port found" >&2
  return 1
}

query="/Apps/qvlme.php?company=$company&user=$user&password=$password"

# Waits until the catalogue answers; at most 15 s.
wait_ready() {
  local url=$1
  for _ in $(seq 150); do
    if curl -fsS -o /dev/null --max-time 2 "$url" 2> /dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "cluster.sh: no answer from $url (see $results)" >&2
  return 1
}

# Starts a server on a free port with the data folder and options; prints the port.
start_server() {
  local data=$1 name=$2
  shift 2
  local port
  port=$(free_port)
  "$server_bin" --data "$data" "$@" --bind 127.0.0.1 --port "$port" > "$results/$name.log" 2>&1 &
  pids+=($!)
  echo "$port"
}

start_nginx() {
  local upstreams=$1 port=$2
  local site="$bench/nginx/sparescope.conf"
  local lines=""
  for p in $upstreams; do
    lines+="    server 127.0.0.1:$p;\n"
  done
  sed -e "/^    server 127.0.0.1:847[01];$/d" \
    -e "s|^    least_conn;|$lines    least_conn;|" \
    -e "s|listen 8080;|listen 127.0.0.1:$port;|" \
    -e "s|alias /srv/sparescope/company/;|alias $bench/data/company/;|" \
    deploy/nginx-sparescope.conf > "$site"
  local nginx_user=""
  if [ "$(id -u)" -eq 0 ]; then
    nginx_user="user $(id -un) $(id -gn);"
  fi
  cat > "$bench/nginx/nginx.conf" << NGINX
$nginx_user
daemon off;
worker_processes auto;
pid $bench/nginx/nginx.pid;
error_log $bench/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $bench/nginx/tmp/body;
  proxy_temp_path $bench/nginx/tmp/proxy;
  fastcgi_temp_path $bench/nginx/tmp/fastcgi;
  uwsgi_temp_path $bench/nginx/tmp/uwsgi;
  scgi_temp_path $bench/nginx/tmp/scgi;
  include $site;
}
NGINX
  /usr/sbin/nginx -p "$bench/nginx" -c "$bench/nginx/nginx.conf" -e "$bench/nginx/error.log" \
    > "$results/nginx.log" 2>&1 &
  nginx_pid=$!
}

failed=0
# Runs wrk on the URL; prints "requests/s p99 errors" and keeps wrk's text.
measure() {
  local name=$1 url=$2
  wrk -t 4 -c 64 -d "${seconds}s" --latency "$url" > "$results/$name.txt" 2>&1
  local rps p99 errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$results/$name.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$results/$name.txt")
  errors=$(awk '/Non-2xx|Socket errors/ {n++} END {print n + 0}' "$results/$name.txt")
  echo "$rps $p99 $errors"
}

printf '%-36s %12s %10s %7s %8s\n' run requests/s p99 errors ratio
port=$(start_server "$bench/sqlite" sqlite)
wait_ready "http://127.0.0.1:$port$query"
read -r base base_p99 base_errors < <(measure sqlite "http://127.0.0.1:$port$query")
printf '%-36s %12s %10s %7s %8s\n' "one process, SQLite" "$base" "$base_p99" "$base_errors" 1.00
[ "$base_errors" = 0 ] || failed=1
# The same process behind nginx: what the proxy's hop costs by itself.
front=$(free_port)
start_nginx "$port" "$front"
wait_ready "http://127.0.0.1:$front$query"
read -r rps p99 errors < <(measure sqlite-nginx "http://127.0.0.1:$front$query")
[ "$errors" = 0 ] || failed=1
ratio=$(awk -v a="$rps" -v b="$base" 'BEGIN {printf "%.2f", a / b}')
printf '%-36s %12s %10s %7s %8s\n' "one process, SQLite, nginx" "$rps" "$p99" "$errors" "$ratio"
stop_servers

for n in 1 2 4; do
  ports=""
  for i in $(seq "$n"); do
    ports+="$(start_server "$bench/data" "postgres-$n-$i" --database "$db") "
  done
  for p in $ports; do
    wait_ready "http://127.0.0.1:$p$query"
  done
  front=$(free_port)
  start_nginx "$ports" "$front"
  wait_ready "http://127.0.0.1:$front$query"
  read -r rps p99 errors < <(measure "nginx-$n" "http://127.0.0.1:$front$query")
  [ "$errors" = 0 ] || failed=1
  ratio=$(awk -v a="$rps" -v b="$base" 'BEGIN {printf "%.2f", a / b}')
  printf '%-36s %12s %10s %7s %8s\n' "$n process(es), PostgreSQL, nginx" "$rps" "$p99" \
    "$errors" "$ratio"
  stop_servers
done
exit "$failed"
