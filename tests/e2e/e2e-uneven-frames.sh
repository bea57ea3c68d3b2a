#!/usr/bin/env bash
# The office played by a program whose frames are uneven, on the real clock:
# its per-frame "Update" keeps every third frame busy for a quarter of a
# second of processor time (two seconds of wall time at most). Those slow
# frames are how the program runs, not stalls of it: once it has run so for
# a few seconds, every paced click is taken (the clerk's answers on the
# notepad, the satchel opened and closed again), each followed to the host's
# line for it and then to the line of what it opens, with no refusal. A
# click made while the program is stopped (SIGSTOP) for a second, or for
# four times its slowest frame if that is longer, is still refused with the
# buttons' line, and the next click is taken again.
. "$(dirname "$0")/e2e-lib.sh"
# The real clock: the program must see its own uneven frames.
export KA_FIXED_STEP=0
e2e_copy_game "$1"
grep -q '^function Update' "$office_logic" && e2e_fail "the office has an Update of its own"
cat >>"$office_logic" <<'LUA'

-- Every third frame busy for a quarter of a second.
local framesSeen = 0
function Update()
    framesSeen = framesSeen + 1
    if framesSeen % 3 ~= 0 then return end
    local cpu, wall = os.clock(), os.time()
    while os.clock() - cpu < 0.25 and os.time() - wall < 2 do end
    if framesSeen == 60 then scene.say("twenty slow frames so far") end
end
LUA

clicks=0
too_soon=0

# The refusal line that came after the first COUNT, if any.
refusal_after() {
  grep -a -E -- "$refused_line" "$E2E_LOG" | sed -n "$(($1 + 1))p"
}

# True once more than COUNT lines match REGEX, or a refusal came after the
# first REFUSALS.
taken_or_refused() {
  [ "$(grep -a -c -E -- "$2" "$E2E_LOG")" -gt "$1" ] || [ -n "$(refusal_after "$3")" ]
}

# paced_click X Y REGEX WHAT: a click that must be taken, followed to the
# host's line for it, then to one more line matching REGEX; any refusal
# fails. A click that came under 501 ms after the last validation is made
# again: the buttons let it pass without a word, and no rhythm is at fault.
paced_click() {
  local pattern=$3 what=$4 before refusals line refused tries
  for ((tries = 0; tries < 5; tries++)); do
    e2e_frames 10
    before=$(grep -a -c -E -- "$pattern" "$E2E_LOG")
    click_followed "$1" "$2" "$what"
    if [[ $line =~ ,\ (-?[0-9]+)\ ms\ after\ the\ last\ validation$ ]] && [ "${BASH_REMATCH[1]}" -lt 501 ]; then
      too_soon=$((too_soon + 1))
      continue
    fi
    e2e_until 60 "the line of $what (/$pattern/), or a refusal" taken_or_refused "$before" "$pattern" "$refusals"
    refused=$(refusal_after "$refusals")
    [ -z "$refused" ] || e2e_fail "$what: a click refused among uneven frames: $refused ($line)"
    return
  done
  e2e_fail "$what: every click came too soon after the last validation"
}

# The longest frame of the last hundred, in microseconds, by the host's
# frame lines.
longest_frame() {
  grep -a -o 'longest frame [0-9]*' "$E2E_LOG" | tail -n 10 | awk '{ if ($3 > m) m = $3 } END { print m + 0 }'
}

# From a fresh save folder: "New game", then "No" to the guidance question.
e2e_to_main_menu "$bin"
xdotool mousemove --window "$window" 144 192 click 1
e2e_frames 40
xdotool mousemove --window "$window" 496 372 click 1
e2e_wait '^\[Logic01010\] enter from $' 120
e2e_wait '^\[Logic01010\] the clerk waits for an answer$' 300
e2e_wait '^\[Logic01010\] twenty slow frames so far$' 120

# The notepad: "May I look at the logbook?" (the second of three), then
# "Goodbye." (the second of two, once the key is handed over).
paced_click 178 132 '^\[Logic01010\] answered 01010_ANS_LOGBOOK$' "the logbook's answer"
e2e_wait '^\[Logic01010\] the clerk hands over the key$' 120
e2e_lines 2 '^\[Logic01010\] the clerk waits for an answer$' 120
paced_click 100 132 '^\[Logic01010\] answered 01010_ANS_FIN$' "Goodbye"
# The satchel, and its way back to the scene, three times.
for round in 1 2 3; do
  paced_click 744 534 '^\[InventoryMenu\] the satchel is opened$' "the satchel ($round)"
  paced_click 720 27 '^\[InventoryMenu\] back to the scene$' "the satchel's way back ($round)"
done

# Stopped for longer than any limit the rhythm allows (four times its
# longest frame), a second at least: the click made meanwhile is refused,
# placed well inside the gap.
e2e_frames 10
longest=$(longest_frame)
stop=$((longest * 4 + 250000))
[ "$stop" -ge 1000000 ] || stop=1000000
refusals=$(grep -a -c -E -- "$refused_line" "$E2E_LOG")
opened=$(grep -a -c '^\[InventoryMenu\] the satchel is opened$' "$E2E_LOG")
read=$(click_lines)
kill -STOP "$E2E_PID"
e2e_until 60 "the program stopped by SIGSTOP" eval '[[ $(e2e_thread_state) == T* ]]'
xdotool mousemove --window "$window" 744 534 click 1
sleep "$((stop / 1000000)).$(printf '%06d' $((stop % 1000000)))"
kill -CONT "$E2E_PID"
clicks=$((clicks + 1))
e2e_until 60 "host line for the click made while stopped" click_read "$read"
line=$(grep -a -E -- "$click_line" "$E2E_LOG" | sed -n "$((read + 1))p")
refused=$(refusal_after "$refusals")
[ -n "$refused" ] ||
  e2e_fail "a click made while the program was stopped for $stop us, with frames of up to $longest us, was not refused ($line)"
[[ $refused =~ made\ ([0-9]+)\ ms\ before\ the\ end\ of\ a\ gap\ of\ ([0-9]+)\ ms ]] ||
  e2e_fail "a refusal that does not say the gap: $refused"
[ "${BASH_REMATCH[2]}" -ge $((stop / 1000 - 100)) ] || e2e_fail "a stop of $stop us judged as a gap: $refused"
[ "${BASH_REMATCH[1]}" -ge $((stop / 2000)) ] ||
  e2e_fail "a click made with $stop us of stop to come placed only ${BASH_REMATCH[1]} ms before its end: $refused"
echo "refused while stopped for $stop us (longest frame $longest us): $refused"
e2e_frames 10
[ "$(grep -a -c '^\[InventoryMenu\] the satchel is opened$' "$E2E_LOG")" -eq "$opened" ] ||
  e2e_fail "the satchel opened on the click refused"
# The frames after the stall take their clicks again.
paced_click 744 534 '^\[InventoryMenu\] the satchel is opened$' "the satchel after the stop"

echo "clicks $clicks, made again after too soon a validation $too_soon; the longest frame $longest us"
e2e_no_faults
status=0
e2e_stop || status=$?
[ "$status" -eq 0 ] || e2e_fail "exit status $status after SIGTERM, not 0"
exit 0
