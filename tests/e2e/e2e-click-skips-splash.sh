#!/usr/bin/env bash
# A click on the first splash ends the sequence before the second one shows.
#
# The first splash lasts 90 frames and its button takes clicks from the
# 31st: the click is made once the program has drawn 40, the pointer already
# over the splash. A busy machine can draw the 50 frames left before
# xdotool has even started: a click that reached the program only once the
# second splash was up came too late to tell, and the run is played again,
# up to five times. The program's console says which it was. The click is
# with the X server once xdotool is done and a later request of another
# client has been answered; the console lines printed by then came before
# it. The program reads its input at the start of every frame: when two
# frame lines come after those and before the second splash, the program had
# the click for ten frames on the first splash at least, and lost it.
. "$(dirname "$0")/e2e-lib.sh"
for attempt in 1 2 3 4 5; do
  e2e_start "$1" "$(cat "$(dirname "$0")/options-windowed.xml")"
  e2e_wait '^\[SplashScreens\] splash 0$'
  window=$(e2e_window Tidewater)
  xdotool mousemove --window "$window" 300 200
  e2e_wait '^\[KaHostView\] frame 40$'
  xdotool click 1
  xdotool getmouselocation >/dev/null
  sent=$(wc -l <"$E2E_LOG")
  e2e_wait '^\[SplashScreens\] end of the splash screens$'
  e2e_no_faults
  if ! grep -q '^\[SplashScreens\] splash 1$' "$E2E_LOG"; then
    e2e_stop || e2e_fail "exit status $?"
    exit 0
  fi
  # The frame lines between the click and the second splash (none when the
  # second splash was up before the click).
  second=$(grep -n -m 1 '^\[SplashScreens\] splash 1$' "$E2E_LOG" | cut -d: -f1)
  frames=0
  [ "$second" -gt "$sent" ] &&
    frames=$(sed -n "$((sent + 1)),${second}p" "$E2E_LOG" | grep -c '^\[KaHostView\] frame [0-9]*$')
  if [ "$frames" -ge 2 ]; then
    e2e_fail "the click on the first splash was lost: $frames frame lines between it and the second splash"
  fi
  echo "attempt $attempt: the click came as the second splash showed ($frames frame lines between them)"
  e2e_stop || e2e_fail "exit status $?"
  e2e_restart
done
e2e_fail "the second splash showed before the click was taken, in five runs"
