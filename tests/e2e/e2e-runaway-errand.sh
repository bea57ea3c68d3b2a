#!/usr/bin/env bash
# The office door's errand stopped by the script time limit right after its
# walk, on its first two clicks: each stop is reported once, naming the line
# the errand looped on, and the next click on the door is still taken; the
# third errand goes on to the quay.
. "$(dirname "$0")/e2e-lib.sh"
e2e_copy_game "$1"
walk_line='^            scene.walkTo(-280, 0, 380)$'
grep -q "$walk_line" "$office_logic" || e2e_fail "no walk in the door's errand to loop after"
sed -i "s/$walk_line/&\n            doorTries = (doorTries or 0) + 1\n            if doorTries <= 2 then while true do end end/" \
  "$office_logic"
loop=$(grep -n '^            if doorTries <= 2 then while true do end end$' "$office_logic" | cut -d: -f1)
[ -n "$loop" ] || e2e_fail "the loop is not in the door's errand"

export KA_SCRIPT_SECONDS=1
e2e_to_main_menu "$bin"
e2e_new_game "$window"
e2e_frames 40
stopped="Logic01010\\.lua\"\\]:$loop: the script worked for more than 1 s without handing back to the game \\(in \"OnWarpObjectHit\"\\)\$"
for stop in 1 2; do
  e2e_after '^\[Logic01010\] hit ClicDoor01010$' xdotool mousemove --window "$window" 112 161 click 1
  e2e_lines "$stop" "$stopped" 120
  e2e_frames 20
done
e2e_after '^\[Logic01010\] hit ClicDoor01010$' xdotool mousemove --window "$window" 112 161 click 1
e2e_wait '^\[Logic01010\] out to the quay$' 120
e2e_wait '^\[Logic01020\] enter from 01010$' 120
e2e_frames 20
[ "$(grep -a -c -E -- "$stopped" "$E2E_LOG")" -eq 2 ] || e2e_fail "not two stops named at the loop's line"
e2e_no_faults 'the script worked for more than 1 s'
grep -a 'worked for more than' "$E2E_LOG" | grep -v -q -E -- "$stopped" && e2e_fail "a stop named at another line"
e2e_stop || e2e_fail "exit status $?"
