# The shared start of the benchmark scripts that run the programs on a display: checks for
# what they run, a scratch folder with an Xvfb display of its own (removed and stopped on
# exit), and the timing helpers.
#   source bench/lib.sh NAME    NAME begins the messages; the caller sets build first.

bench_name=$1

# require_built PROGRAM...: each is an executable of the build.
require_built() {
  local program
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "$bench_name: $program is missing; build first (cmake --build $build)" >&2
      exit 1
    fi
  done
}

# require_commands COMMAND...: each is on the PATH.
require_commands() {
  local command
  for command in "$@"; do
    if ! command -v "$command" > /dev/null; then
      echo "$bench_name: $command is missing (bash scripts/install-deps.sh --bench)" >&2
      exit 1
    fi
  done
}

# start_display: sets work (a scratch folder), starts Xvfb on a free display number (it writes
# the number to fd 3) and exports DISPLAY and SPARESCOPE_HOME (a data folder in work).
start_display() {
  work=$(mktemp -d)
  xvfb_pid=""
  trap bench_cleanup EXIT
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "$bench_name: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  export SPARESCOPE_HOME="$work/home"
  mkdir -p "$SPARESCOPE_HOME"
}

bench_cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}

# time_ms RESULT COMMAND...: the milliseconds of one run of the command; fails when it fails
# or RESULT (a file it writes, or a folder) is missing or empty afterwards. The run's peak
# resident memory, in MiB, is appended to the file named by $rss_to when that is set.
time_ms() {
  local result=$1
  shift
  rm -rf "$result"
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$work/last.rss" "$@" > "$work/last.log" 2>&1; then
    echo "$bench_name: failed: $*" >&2
    cat "$work/last.log" >&2
    return 1
  fi
  end=$(date +%s%N)
  if [ ! -s "$result" ] && [ ! -d "$result" ]; then
    echo "$bench_name: nothing written by: $*" >&2
    return 1
  fi
  if [ -n "${rss_to:-}" ]; then
    echo $(($(tail -n1 "$work/last.rss") / 1024)) >> "$rss_to"
  fi
  echo $(((end - start) / 1000000))
}

# The median of the numbers on standard input; "-" for none.
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
