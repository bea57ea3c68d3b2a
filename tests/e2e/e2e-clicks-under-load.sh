#!/usr/bin/env bash
# The menus clicked through on a busy machine: a busy loop on every core
# (each bounded in time) while the program runs on the real clock, and
# rounds of clicks on every confirmation and menu: the no-sound notice's
# "OK", the unreadable save's "No", "Quit" then "No", "Options" then "Back",
# "Load" then its arrow back, the bonus menu, the harbour's gallery and their
# "Back". Every click must be taken, unless the program says it was made
# while it was stalled (then it is made again): a click lost without that
# line fails the test, and so do refusals of more than one click in ten at
# one busy loop a core or fewer (a program that refuses clicks it should
# take would pass on the clicks made again). The counts are printed at the
# end.
#
# Then into the game and out again: the unreadable save's "Yes", the
# guidance question's "No", the clerk's "Goodbye", the satchel and its
# "Main menu", "New game" then "No", and "Quit" then "Yes", after which the
# program must end by itself.
#
#   E2E_LOAD_ROUNDS   rounds of the menu clicks (default 3)
#   E2E_LOAD_BUSY     busy loops (default: one per core; 0 for none)
#   E2E_SHOTS         a folder: a screenshot there after every click taken
export ALSOFT_DRIVERS=no-such-driver
. "$(dirname "$0")/e2e-lib.sh"
# The real clock: the program must see its own slow frames.
export KA_FIXED_STEP=0
rounds=${E2E_LOAD_ROUNDS:-3}
busy=${E2E_LOAD_BUSY:-$(nproc)}

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap 'stop_busy; e2e_cleanup' EXIT
for ((i = 0; i < busy; i++)); do
  timeout 900 bash -c 'while :; do :; done' &
  busy_pids+=($!)
done

mkdir -p "$SAVE_DIR"
printf '%s\n' '<Save><WarpName zone="01" scene="99999"/></Save>' >"$SAVE_DIR/save.xml"
e2e_start "$1" "$(cat "$(dirname "$0")/options-windowed.xml")"
e2e_wait '^\[SplashScreens\] splash 0$' 180
window=$(e2e_window Tidewater)
e2e_frames 40
xdotool mousemove --window "$window" 300 200 click 1
e2e_wait '^\[MainMenu\] main menu$' 180
e2e_wait '^\[Confirm\] menus/confirm/confirmNotSound.lua$'
e2e_frames 40

# The console's line for a refused click: the refusals are counted by it.
refused_line='^\[KaButtonLayout\] a click made while the program was stalled is refused$'
clicks=0
taken=0
refused=0
lost=0
# True once one more line matches $pattern than $before, or once the
# program has drawn frame $until_frame.
taken_or_past() {
  [ "$(grep -c -E -- "$pattern" "$E2E_LOG")" -gt "$before" ] || [ "$(e2e_frame_count)" -ge "$until_frame" ]
}
# click X Y REGEX WHAT [last]: clicks until one more line matches REGEX. A
# click is taken within a few frames, or refused with a line of its own.
# "last": the click that ends the program.
click() {
  local x=$1 y=$2 pattern=$3 what=$4 last=${5:-} before refusals tries until_frame
  before=$(grep -c -E -- "$pattern" "$E2E_LOG")
  for ((tries = 0; tries < 8; tries++)); do
    refusals=$(grep -c -E -- "$refused_line" "$E2E_LOG")
    clicks=$((clicks + 1))
    until_frame=$(($(e2e_frame_count) + 40))
    xdotool mousemove --window "$window" "$x" "$y" click 1
    e2e_until 60 "$what taken" taken_or_past
    if [ "$(grep -c -E -- "$pattern" "$E2E_LOG")" -gt "$before" ]; then
      taken=$((taken + 1))
      [ -n "$last" ] && return
      # Past the screen's fade and the half second between two validations.
      e2e_frames 40
      [ -n "${E2E_SHOTS:-}" ] && e2e_shot "$E2E_SHOTS/$(printf '%03d' "$taken")-${what//[^A-Za-z0-9]/_}.png"
      return
    fi
    if [ "$(grep -c -E -- "$refused_line" "$E2E_LOG")" -gt "$refusals" ]; then
      refused=$((refused + 1))
    else
      lost=$((lost + 1))
      echo "lost: $what" >&2
    fi
    e2e_frames 40
  done
  e2e_fail "$what: not taken in $tries clicks"
}

click 400 372 '^\[Confirm\] yes$' "the no-sound notice's OK"
for ((round = 0; round < rounds; round++)); do
  click 144 246 '^\[Confirm\] menus/confirm/confirmSaveCorrupt.lua$' "Continue on the unreadable save"
  click 496 372 '^\[Confirm\] no$' "the unreadable save's No"
  click 144 462 '^\[Confirm\] menus/confirm/confirmQuit.lua$' "Quit"
  click 496 372 '^\[Confirm\] no$' "Quit's No"
  click 144 354 '^\[OptionsMenu\] options$' "Options"
  click 600 492 '^\[MainMenu\] main menu$' "the options' Back"
  click 144 300 '^\[LoadingMenu\] loading menu$' "Load"
  click 56 48 '^\[MainMenu\] main menu$' "the loading menu's arrow back"
  click 144 408 '^\[GlobalBonusMenu\] bonus menu$' "Gallery"
  click 208 240 '^\[BonusMenu\] menus/bonusmenu/Pim.lua$' "the harbour's gallery"
  click 704 558 '^\[GlobalBonusMenu\] bonus menu$' "the harbour gallery's Back"
  click 704 558 '^\[MainMenu\] main menu$' "the bonus menu's Back"
done
click 144 246 '^\[Confirm\] menus/confirm/confirmSaveCorrupt.lua$' "Continue on the unreadable save"
click 304 372 '^\[MainMenu\] the player is asked: confirmTuto$' "the unreadable save's Yes"
click 496 372 '^\[Logic01010\] enter from $' "the guidance question's No"
e2e_wait '^\[Logic01010\] the clerk waits for an answer$' 300
e2e_frames 20
click 120 180 '^\[Logic01010\] answered 01010_ANS_FIN$' "the clerk's Goodbye"
click 744 534 '^\[InventoryMenu\] the satchel is opened$' "the satchel"
click 592 28 '^\[MainMenu\] main menu$' "the satchel's Main menu"
click 144 192 '^\[Confirm\] menus/confirm/confirmNewGame.lua$' "New game over the game in progress"
click 496 372 '^\[Confirm\] no$' "New game's No"
click 144 462 '^\[Confirm\] menus/confirm/confirmQuit.lua$' "Quit"
click 304 372 '^\[MainMenu\] quit$' "Quit's Yes" last
longest=$(grep -o 'longest frame [0-9]*' "$E2E_LOG" | awk '{ if ($3 > m) m = $3 } END { print m + 0 }')
slow=$(grep -o 'longest frame [0-9]*' "$E2E_LOG" | awk '$3 > 50000 { n++ } END { print n + 0 }')
windows=$(grep -c 'longest frame' "$E2E_LOG")
echo "clicks $clicks: taken $taken, refused as made during a stall $refused, lost $lost;" \
  "busy loops $busy; 10-frame windows $windows, with a frame over 50 ms $slow, longest frame ${longest} us"
[ "$lost" -eq 0 ] || e2e_fail "$lost clicks lost"
# Every refusal line, whichever click it came after.
refusal_lines=$(grep -c -E -- "$refused_line" "$E2E_LOG")
[ "$refusal_lines" -ge "$refused" ] || refusal_lines=$refused
echo "refusal lines on the console $refusal_lines"
if [ "$busy" -le "$(nproc)" ] && [ $((refusal_lines * 10)) -gt "$clicks" ]; then
  e2e_fail "$refusal_lines of $clicks clicks refused as made during a stall, more than one in ten with $busy busy loops"
fi
e2e_no_faults
stop_busy
e2e_quit_ends
