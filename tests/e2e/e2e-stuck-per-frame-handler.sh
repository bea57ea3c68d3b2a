#!/usr/bin/env bash
# The office's per-frame "Update" stuck for good: in an endless loop, then
# hoarding memory up to the script's ceiling, then catching the memory error
# each time and returning as if all went well. Each way it is stopped once,
# one line says it is not called again until the scene changes, the frames
# go on coming, nothing repeats on every frame, and SIGTERM ends the program
# cleanly (not by the watchdog).
. "$(dirname "$0")/e2e-lib.sh"
e2e_copy_game "$1"
cp "$office_logic" "$E2E_DIR/Logic01010.lua"
grep -q '^function Update' "$office_logic" && e2e_fail "the office has an Update of its own"
# The game's own budget and ceiling.
unset KA_SCRIPT_SECONDS

# Appends that Update to the office's script, enters the office and waits
# for the line that gives up on it (the limit's name in LIMIT).
stuck_update() {
  cp "$E2E_DIR/Logic01010.lua" "$office_logic"
  printf '%s\n' "$1" >>"$office_logic"
  e2e_enter_office "$bin"
  # The budget is processor time: a busy machine stretches it.
  e2e_wait "^\\[KaLuaScript::executeEachFrame\\] .*Logic01010.lua: \"Update\" reached the script's $2: it is not called again until the scene changes\$" 300
}

# Frames go on, and no line of the fault comes again.
goes_on() {
  local faults
  faults=$(grep -c -E -- "$1" "$E2E_LOG")
  e2e_frames 120
  e2e_frames 120
  [ "$(grep -c -E -- "$1" "$E2E_LOG")" -eq "$faults" ] || e2e_fail "/$1/ again after the handler was stopped"
  [ "$(grep -c '"Update" reached the script' "$E2E_LOG")" -eq 1 ] || e2e_fail "the handler stopped more than once"
  local status=0
  e2e_stop || status=$?
  [ "$status" -eq 0 ] || e2e_fail "exit status $status after SIGTERM, not 0"
  grep -q 'KaQuitSignals::watch\] still running' "$E2E_LOG" && e2e_fail "the watchdog ended it"
  e2e_restart
}

# Never hands back: stopped by the time limit once.
stuck_update 'function Update() while true do end end' 'time limit'
[ "$(grep -c 'the script worked for more than .* (in "Update")$' "$E2E_LOG")" -eq 1 ] ||
  e2e_fail "not one line from the time limit"
goes_on 'the script worked for more than'

# Takes all the memory a script may use and keeps it.
stuck_update 'function Update() hoard = hoard or {} while true do hoard[#hoard + 1] = string.rep("x", 1048576) .. #hoard end end' \
  'memory ceiling'
e2e_frames 10
[ "$(grep -c 'not enough memory' "$E2E_LOG")" -le 2 ] || e2e_fail "more than two lines about the memory"
goes_on 'not enough memory'

# Reaches the ceiling on every call, swallows the error and returns: left
# alone it would spend every frame collecting.
stuck_update 'function Update() pcall(function() local t = {} while true do t[#t + 1] = string.rep("x", 1048576) .. #t end end) end' \
  'memory ceiling'
grep -q 'not enough memory' "$E2E_LOG" && e2e_fail "a line about the memory error the handler caught"
goes_on 'memory'
exit 0
