#!/usr/bin/env bash
# Peak memory of the viewer for a model file of the model limit's size, from a loopback
# server: accepted, refused by its Content-Length, and refused while streaming without one.
# Prints each run's maximum resident set size (GNU time) and what the body added to the run
# with a missing model file, as a ratio to the limit.
#   bench/net/body_memory.sh [SPARESCOPE_BINARY]    (default build/release/src/app/sparescope)
# Needs python3, GNU time (/usr/bin/time) and about 2.5 GB of free memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
binary="${1:-build/release/src/app/sparescope}"
limit=$((1 << 30))  # HttpMaxModelBytes' default
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/server.py" <<'PY'
import http.server, socketserver, sys
port_file, size, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        if not self.path.endswith(".gz") or size == 0:
            self.send_response(404); self.send_header("Content-Length", "0"); self.end_headers()
            return
        self.send_response(200)
        if mode == "length":
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk, left = b"\0" * (1 << 20), size
        try:
            while left > 0:
                n = min(left, len(chunk)); self.wfile.write(chunk[:n]); left -= n
        except OSError:
            pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
open(port_file, "w").write(str(server.server_address[1]))
server.serve_forever()
PY

# run NAME SIZE MODE: the maximum resident set size in KiB of one viewer run.
run() {
  rm -f "$work/port"
  python3 "$work/server.py" "$work/port" "$2" "$3" &
  local server=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  rm -rf "$work/home"
  mkdir -p "$work/home"
  SPARESCOPE_HOME="$work/home" SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" \
    /usr/bin/time -v "$binary" --view "http://127.0.0.1:$(cat "$work/port")/data/" \
    --screenshot "$work/$1.png" --after 1 --timeout 120 > /dev/null 2> "$work/$1.err" || true
  kill "$server" 2> /dev/null || true
  wait "$server" 2> /dev/null || true
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$1.err"
}

base=$(run missing 0 length)
printf '%-28s %10s KiB\n' "no model file" "$base"
for c in "accepted $limit length" "accepted-streamed $limit stream" \
         "refused-by-length $((limit + 1)) length" "refused-streamed $((limit + 1)) stream"; do
  set -- $c
  peak=$(run "$1" "$2" "$3")
  refused=$(grep -c "larger than the limit" "$work/$1.err" || true)
  awk -v n="$1" -v p="$peak" -v b="$base" -v l="$limit" -v r="$refused" 'BEGIN {
    printf "%-28s %10d KiB  body costs %.3f x the limit%s\n", n, p, (p - b) * 1024 / l,
           (r > 0 ? "  (refused)" : "") }'
done
