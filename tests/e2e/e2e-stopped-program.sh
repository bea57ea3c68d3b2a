#!/usr/bin/env bash
# A program that has stopped moving fails the wait on it within about two
# minutes, naming the wait, however long the wait's own bound: stopped by
# SIGSTOP at the main menu, and with its main thread blocked for good in the
# office's script (an open of a pipe no one writes to, while the sound mixer
# and the music worker go on). Each time it then goes on and ends as usual.
# A program that ends during a wait fails it at once, naming the wait.
. "$(dirname "$0")/e2e-lib.sh"
never='^\[MainMenu\] a line that never comes$'

# Runs `e2e_wait REGEX SECONDS` beside the test, which must fail naming
# the wait after E2E_STALL_SECONDS and within two minutes (or, with
# "ended", before the program could have been taken for stopped: the few
# seconds between two looks, longer on a busy machine). It is ended after
# four minutes if not.
failed_wait=
start_failing_wait() {
  # The wait runs in a subshell: its failure must not end the test, nor its
  # exit the program.
  (
    trap - EXIT
    e2e_wait "$1" "$2"
  ) 2>"$E2E_DIR/wait.txt" &
  failed_wait=$!
  wait_started=$SECONDS
}
expect_named_failure() {
  local regex=$1 how=${2:-stopped} status=0 took
  while kill -0 "$failed_wait" 2>/dev/null && [ $((SECONDS - wait_started)) -lt 240 ]; do
    timeout 2 tail --pid="$failed_wait" -f /dev/null || true
  done
  took=$((SECONDS - wait_started))
  if kill -0 "$failed_wait" 2>/dev/null; then
    kill "$failed_wait"
    wait "$failed_wait" 2>/dev/null
    e2e_fail "$how: the wait for /$regex/ was still going after $took s"
  fi
  wait "$failed_wait" || status=$?
  echo "$how: the wait failed after $took s: $(head -n 1 "$E2E_DIR/wait.txt")"
  [ "$status" -ne 0 ] || e2e_fail "$how: the wait for /$regex/ succeeded"
  head -n 1 "$E2E_DIR/wait.txt" | grep -q -F "no console line matching /$regex/: " ||
    e2e_fail "$how: the failure does not name the wait: $(head -n 1 "$E2E_DIR/wait.txt")"
  case $how in
    ended)
      grep -q -F 'the program ended' "$E2E_DIR/wait.txt" || e2e_fail "ended: the failure does not say the program ended"
      [ "$took" -lt "$E2E_STALL_SECONDS" ] || e2e_fail "ended: the wait failed only after $took s"
      ;;
    *)
      grep -q -F 'the program has stopped moving' "$E2E_DIR/wait.txt" ||
        e2e_fail "$how: the failure does not say the program stopped moving"
      [ "$took" -ge "$E2E_STALL_SECONDS" ] || e2e_fail "$how: the wait gave up after $took s, before the program had stopped for $E2E_STALL_SECONDS s"
      [ "$took" -le 120 ] || e2e_fail "$how: the wait failed only after $took s"
      ;;
  esac
}

# Stopped at the main menu: a wait far longer than the rule's bound.
e2e_to_main_menu "$1"
kill -STOP "$E2E_PID"
start_failing_wait "$never" 300
expect_named_failure "$never" SIGSTOP
kill -CONT "$E2E_PID"
e2e_frames 40
e2e_quit "$window"
e2e_restart

# The office's script blocked for good: its main thread waits in the open
# of the pipe, until something is written to it.
e2e_copy_game "$1"
mkfifo "$E2E_DIR/pipe"
sed -i "s|^    scene.say(\"enter from \" .. tostring(previous))\$|&\\n    local pipe = io.open(\"$E2E_DIR/pipe\")\\n    scene.say(\"the pipe said \" .. pipe:read())\\n    pipe:close()|" "$office_logic"
grep -q -F "io.open(\"$E2E_DIR/pipe\")" "$office_logic" || e2e_fail "the office's script was not changed"
e2e_enter_office "$bin"
before=$(e2e_cpu_ticks all)
main_before=$(e2e_cpu_ticks)
start_failing_wait "$never" 120
expect_named_failure "$never" blocked
echo "while its main thread was blocked ($main_before to $(e2e_cpu_ticks) ticks), the whole program went from $before to $(e2e_cpu_ticks all) ticks"
timeout 30 sh -c "echo go >'$E2E_DIR/pipe'" || e2e_fail "the blocked script did not take the pipe's line"
e2e_wait '^\[Logic01010\] the pipe said go$'
e2e_frames 40

# Ended during a wait.
start_failing_wait "$never" 300
kill -KILL "$E2E_PID"
expect_named_failure "$never" ended
E2E_PID=
e2e_no_faults
exit 0
