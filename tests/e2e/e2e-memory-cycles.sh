#!/usr/bin/env bash
# Leaving a game for the main menu and continuing it gives back what the game
# held: a game played to the quay, then seven times the belongings' "main
# menu" button and "Continue". A background, a glyph atlas or a panel kept per
# return would add a megabyte or more at every return. What the allocator or
# the GL driver maps once, late (seen: 7 MB between the second and third
# return on a loaded machine, level after), is one step, not a trend: so the
# typical step (the median of the six steps after the first return) and the
# typical growth per return (the median of the slopes between every two
# returns) must not both pass a megabyte, and the whole growth over them must
# stay within one such late step. On a busy machine the resident size swings
# by a megabyte or two from one return to the next: either median alone has
# crossed a megabyte without any growth (one on swings between single
# returns, the other on two late steps in a row), never both; a megabyte kept
# per return moves both.
# Without the allocator's quarantine, the resident size is what the program
# holds.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0
. "$(dirname "$0")/e2e-lib.sh"
e2e_start "$1" "$(cat "$(dirname "$0")/options-windowed.xml")"
e2e_wait '^\[MainMenu\] main menu$' 120
window=$(e2e_window Tidewater)
e2e_frames 40

resident_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$E2E_PID/status"; }

# The quay and its film, seen once.
e2e_play_to_quay "$window"
e2e_frames 30

samples=()
for cycle in 1 2 3 4 5 6 7; do
  menus=$(grep -c '^\[MainMenu\] main menu$' "$E2E_LOG")
  quays=$(grep -c '^\[Logic01020\] enter from' "$E2E_LOG")
  # The satchel, then the belongings' house button.
  xdotool mousemove --window "$window" 744 534 click 1
  e2e_frames 40
  xdotool mousemove --window "$window" 637 135 click 1
  e2e_lines $((menus + 1)) '^\[MainMenu\] main menu$' 120
  e2e_frames 40
  # "Continue".
  xdotool mousemove --window "$window" 144 246 click 1
  e2e_lines $((quays + 1)) '^\[Logic01020\] enter from' 120
  e2e_frames 60
  samples+=("$(resident_kb)")
done
echo "resident size at the quay after each return (KB): ${samples[*]}"
steps=()
for i in 1 2 3 4 5 6; do steps+=($((samples[i] - samples[i - 1]))); done
slopes=()
for ((i = 0; i < 7; ++i)); do
  for ((j = i + 1; j < 7; ++j)); do slopes+=($(((samples[j] - samples[i]) / (j - i)))); done
done
median_of() { sort -n | awk '{ v[NR] = $1 } END { print int((v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2) }'; }
typical=$(printf '%s\n' "${steps[@]}" | median_of)
trend=$(printf '%s\n' "${slopes[@]}" | median_of)
growth=$((samples[6] - samples[0]))
echo "steps (KB): ${steps[*]}; median $typical; per return $trend; growth $growth"
[ "$typical" -le 1024 ] || [ "$trend" -le 1024 ] \
  || e2e_fail "the resident size grew at a typical return by $typical KB ($trend KB a return over every two): ${samples[*]}"
[ "$growth" -le 12288 ] || e2e_fail "the resident size grew by $growth KB over six returns: ${samples[*]}"
e2e_stop || e2e_fail "exit status $?"
