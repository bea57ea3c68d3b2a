#!/usr/bin/env bash
# The last line of the clerk's greeting missing from the texts: the console
# names it, the greeting's other two lines are told, and the story goes on
# where the missing line would have ended: the clerk offers the answers, and
# the logbook's answer gives the key.
. "$(dirname "$0")/e2e-lib.sh"
e2e_copy_game "$1"
texts=$E2E_DIR/game/Resources/texts/en.xml
grep -q '<dialog name="01010_KA_3"' "$texts" || e2e_fail "no line 01010_KA_3 in the texts"
sed -i '/<dialog name="01010_KA_3"/d' "$texts"
grep -q '"01010_KA_3"' "$texts" && e2e_fail "the line is still in the texts"

e2e_to_main_menu "$bin"
# "New game" (no save yet: straight to the tutorial question), then "Yes".
xdotool mousemove --window "$window" 144 192 click 1
e2e_frames 40
xdotool mousemove --window "$window" 304 372 click 1
e2e_wait '^\[Logic01010\] enter from $'
e2e_wait '^\[LaunchDialog\] Dialog "01010_KA_3" doesn'"'"'t exist\.$'
e2e_wait '^\[Logic01010\] line told: 01010_KA_2$' 180
e2e_wait '^\[Logic01010\] the clerk waits for an answer$' 180
# Both lines before it were told first.
line_of() { grep -n -a -E -- "$1" "$E2E_LOG" | head -n 1 | cut -d: -f1; }
told=$(line_of '^\[Logic01010\] line told: 01010_KA_1$')
[ -n "$told" ] || e2e_fail "the greeting's first line was not told"
[ "$(line_of '^\[Logic01010\] line told: 01010_KA_2$')" -lt "$(line_of 'the clerk waits for an answer$')" ] ||
  e2e_fail "the answers came before the greeting's second line was over"
e2e_frames 20

# "May I look at the logbook?": the clerk's two lines, then the key.
xdotool mousemove --window "$window" 178 132 click 1
e2e_wait '^\[Logic01010\] answered 01010_ANS_LOGBOOK$'
e2e_wait '^\[Logic01010\] the clerk hands over the key$' 120
e2e_frames 20
grep -q 'ERROR\|Sanitizer\|Lua error\|attempt to' "$E2E_LOG" && e2e_fail "errors on the console"
# The missing line is the one fault named.
e2e_no_faults '^\[LaunchDialog\] Dialog "01010_KA_3" doesn.t exist\.$'
e2e_stop || e2e_fail "exit status $?"
