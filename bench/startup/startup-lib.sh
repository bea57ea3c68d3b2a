#!/usr/bin/env bash
# What bench/startup/measure and its siblings share: the release build, a
# virtual X server per program, the launch with every console line stamped,
# the waits on console lines. Sourced from the repository's root, with
# $1 the build folder (build/release) and the caller's set -euo pipefail.
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKA_BUILD_BENCH=ON -DKA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kagame ka_content KaPlainSplashLoop >/dev/null
build=$(cd "$build" && pwd)
work=$(mktemp -d)
xvfb=
pid=
# Each run is a subshell of its own, which ends its processes however it
# ends.
end_processes() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  return 0
}
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null KA_FRAME_LOG=10

fail() {
  echo "${0##*/}: $*" >&2
  tail -n 20 "$log" >&2 2>/dev/null
  exit 1
}

# Xvfb on a free display, for one program.
start_x() {
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
  xvfb=$!
  local display
  read -r -t 30 display <"$work/displayfd" || fail "Xvfb did not start"
  export DISPLAY=:$display
}

stop_x() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null || true
  xvfb=
}

# Starts COMMAND... with every console line stamped, as it arrives, with the
# wall clock in microseconds ("STAMP LINE"); $launched_at is the stamp of
# the launch.
launch() {
  log=$work/console.log
  : >"$log"
  launched_at=${EPOCHREALTIME/./}
  "$@" > >(while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done >"$log") 2>&1 &
  pid=$!
}

# Waits for a console line matching REGEX (without its stamp) after line
# number $from of the log; sets $at to the line's stamp and $line_no to its
# number.
from=0
wait_line() {
  local pattern=$1 seconds=${2:-60} found
  local deadline=$((SECONDS + seconds))
  while :; do
    found=$(tail -n +$((from + 1)) "$log" | grep -n -m1 -E -- "^[0-9]+ ($pattern)" || true)
    if [ -n "$found" ]; then
      line_no=$((from + ${found%%:*}))
      found=${found#*:}
      at=${found%% *}
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before /$pattern/"
    [ $SECONDS -lt $deadline ] || fail "no console line matching /$pattern/ within $seconds s"
    sleep 0.02
  done
}

# Waits for N more frames (frame lines come every 10 frames).
wait_frames() {
  local have
  have=$(grep -c -E '^[0-9]+ (\[KaHostView\] )?frame ' "$log" || true)
  from=0
  wait_line "(\[KaHostView\] )?frame $(((have + ($1 + 9) / 10 + 1) * 10))"
}

# The frame time totals of the work line at line number N:
# "frames wall_us thread_us swap_us process_us longest_us".
work_at() {
  sed -n "$1p" "$log" |
    sed -E 's/.*work ([0-9]+) frames: ([0-9]+) us wall, ([0-9]+) us thread CPU, ([0-9]+) us swap, ([0-9]+) us process CPU, longest frame ([0-9]+) us/\1 \2 \3 \4 \5 \6/'
}

# The per-frame means, in microseconds, between the work lines at line
# numbers A and B: "frames wall thread swap process".
work_between() {
  local a b
  read -r -a a < <(work_at "$1")
  read -r -a b < <(work_at "$2")
  local n=$((b[0] - a[0]))
  [ "$n" -gt 0 ] || fail "no frame between lines $1 and $2"
  echo "$n $(((b[1] - a[1]) / n)) $(((b[2] - a[2]) / n)) $(((b[3] - a[3]) / n)) $(((b[4] - a[4]) / n))"
}

# The wall-clock stamp (microseconds) of the log's line number N.
stamp_at() {
  sed -n "$1p" "$log" | cut -d' ' -f1
}

peak_kb() {
  awk '/VmHWM/ {print $2}' "/proc/$pid/status"
}

end_program() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}

click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

median() {
  tr ' ' '\n' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
