#!/usr/bin/env bash
# A scene script whose OnEnter never hands back. Under the script time limit
# it is stopped with an error line naming the script and the function, and
# the game goes on; SIGTERM then ends it cleanly. Without a limit, SIGTERM
# still ends the stuck program: after the grace period by itself, at once on a
# second signal; the save folder keeps what it had. A stall of a minute
# before it got stuck does not lengthen the grace past its ceiling.
. "$(dirname "$0")/e2e-lib.sh"
# A copy of the program beside a copy of its content, with the office's
# OnEnter looping.
e2e_copy_game "$1"
logic=$office_logic
enter_line='^    scene.say("enter from " .. tostring(previous))$'
grep -q "$enter_line" "$logic" || e2e_fail "no OnEnter line to loop after"
cp "$logic" "$E2E_DIR/Logic01010.lua"
sed -i "s/$enter_line/&\n    local n = 0\n    while true do n = n + 1 end/" "$logic"

# The longest grace the watchdog gives a program that is not ending yet; the
# time it waits for a core does not count, up to two minutes of wall time
# without progress; then the time the watchdog itself may take to wake and
# end it on a busy machine.
ceiling=30
wall_ceiling=120
ended_by=$((wall_ceiling + 30))
# The watchdog's line once SIGTERM is taken: the grace, then the period once
# ending in order.
watch_line='^\[KaQuitSignals::watch\] signal 15: the program ends in order, or is ended after ([0-9.]+) s without progress \([0-9.]+ s once ending in order\)$'

# From the main menu of a fresh save folder: "New game", then "Yes" to the
# tutorial, into the office.
enter_office() {
  e2e_enter_office "$bin"
}

# Ends within SECONDS of the signals, or fails; its exit status in $ended.
# The watchdog's bound is wall time, so this one is too.
ended_within() {
  e2e_ends "$1" "the end after the signal"
  ended=$e2e_status
}

# Stopped by the time limit: the game goes on, and ends as usual.
export KA_SCRIPT_SECONDS=1
enter_office
e2e_wait 'Logic01010.lua.*:[0-9]+: the script worked for more than 1 s without handing back to the game \(in "OnEnter"\)$' 60
e2e_frames 30
e2e_no_faults 'the script worked for more than'
e2e_stop || e2e_fail "exit status $? after the stopped script"
e2e_restart

# No limit: stuck for good. SIGTERM alone ends it after the grace period.
export KA_SCRIPT_SECONDS=0
enter_office
options=$(cat "$SAVE_DIR/options.xml")
kill -TERM "$E2E_PID"
ended_within "$ended_by"
[ "$ended" -eq 143 ] || e2e_fail "exit status $ended after SIGTERM, not 143"
grep -q '^\[KaQuitSignals::watch\] still running after the grace period: the program ends now$' "$E2E_LOG" ||
  e2e_fail "no line from the watchdog"
[ "$(cat "$SAVE_DIR/options.xml")" = "$options" ] || e2e_fail "options.xml changed"
e2e_restart

# A second signal ends it at once. The first must have been taken before the
# second is sent: two pending at once are taken lowest number first.
enter_office
kill -TERM "$E2E_PID"
e2e_wait "$watch_line" 30
kill -INT "$E2E_PID"
ended_within "$ended_by"
[ "$ended" -eq 130 ] || e2e_fail "exit status $ended after SIGTERM and SIGINT, not 130"
grep -q '^\[KaQuitSignals::handle\] a second signal: the program ends now$' "$E2E_LOG" ||
  e2e_fail "no line for the second signal"
grep -q 'KaQuitSignals::watch\] still running' "$E2E_LOG" && e2e_fail "the watchdog, not the second signal, ended it"
e2e_restart

# A stall of a minute (a swap storm, a debugger: here the process stopped)
# in the frame that enters the office, and then every frame's "Update" stuck
# for good. The stall is remembered as the machine's pace, yet SIGTERM still
# ends the program within the ceiling, not three times the stall. OnEnter
# lasts the minute by itself too: the stall is as long however late the
# stop comes.
cp "$E2E_DIR/Logic01010.lua" "$logic"
sed -i "s/$enter_line/&\n    local start = os.time()\n    while os.time() - start < 60 do end\n    stalled = true/" "$logic"
printf '%s\n' 'function Update()' '    if not stalled then return end' '    scene.say("stuck in Update")' \
  '    while true do end' 'end' >>"$logic"
enter_office
kill -STOP "$E2E_PID"
sleep 60
kill -CONT "$E2E_PID"
e2e_wait '^\[Logic01010\] stuck in Update$'
kill -TERM "$E2E_PID"
e2e_wait "$watch_line" 30
grace=$(sed -n -E "s/$watch_line/\\1/p" "$E2E_LOG")
# Anything less, and the stall was forgotten before the signal: no test.
[ "$grace" = "$ceiling" ] || e2e_fail "a grace of $grace s after a stall of a minute, not the ceiling's $ceiling s"
ended_within "$ended_by"
[ "$ended" -eq 143 ] || e2e_fail "exit status $ended after a stall and SIGTERM, not 143"
grep -q '^\[KaQuitSignals::watch\] still running after the grace period: the program ends now$' "$E2E_LOG" ||
  e2e_fail "no line from the watchdog after the stall"
exit 0
