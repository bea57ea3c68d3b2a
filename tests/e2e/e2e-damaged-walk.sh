#!/usr/bin/env bash
# The player's idle animation garbled and her walk loop cut short: the files
# are named, and the game goes on. Idle without its animation, she still
# takes clicks; a walk without its loop still arrives, so that the errand
# waiting for it (the door) goes on to the quay.
. "$(dirname "$0")/e2e-lib.sh"
# A copy of the program beside a copy of its content, to damage files.
mkdir -p "$E2E_DIR/game/bin"
ln "$1/kagame" "$E2E_DIR/game/bin/kagame" 2>/dev/null || cp "$1/kagame" "$E2E_DIR/game/bin/kagame"
cp -r "$1/../Resources" "$E2E_DIR/game/Resources"
anims=$(realpath "$E2E_DIR/game/Resources/models/Anims")
idle=$anims/Mira_Idle.kaan
loop=$anims/Mira_Walk_Loop.kaan
[ -f "$idle" ] && [ -f "$loop" ] || e2e_fail "no idle or walk loop in the content"

# The idle's middle third overwritten with one byte over and over; the loop
# cut in half.
size=$(stat -c %s "$idle")
head -c $((size / 3)) /dev/zero | tr '\0' '\245' |
  dd of="$idle" bs=1 seek=$((size / 3)) conv=notrunc status=none
truncate -s $(($(stat -c %s "$loop") / 2)) "$loop"

e2e_to_main_menu "$E2E_DIR/game/bin"
e2e_new_game "$window"
e2e_frames 40

# The office floor in front of the desk: a walk to it, which arrives.
e2e_after '^\[Logic01010\] click$' xdotool mousemove --window "$window" 464 348 click 1
e2e_wait '^\[Logic01010\] arrived$' 120

# The door: the errand's walk arrives, and it goes on to the quay.
xdotool mousemove --window "$window" 112 161 click 1
e2e_wait '^\[Logic01010\] hit ClicDoor01010$'
e2e_wait '^\[Logic01010\] out to the quay$' 120
e2e_wait '^\[Logic01020\] enter from 01010$'
e2e_wait '^\[Logic01020\] the film of the quay is over$' 180
e2e_frames 40

# Both files named.
grep -q 'models/Anims/Mira_Idle.kaan' "$E2E_LOG" || e2e_fail "the idle's file is not named"
grep -q 'models/Anims/Mira_Walk_Loop.kaan' "$E2E_LOG" || e2e_fail "the walk loop's file is not named"
e2e_no_faults
e2e_stop || e2e_fail "exit status $?"
