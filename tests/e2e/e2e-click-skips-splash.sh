#!/usr/bin/env bash
# A click on the first splash ends the sequence before the second one shows.
#
# The first splash lasts 90 frames, and a busy machine can draw the 50 after
# the click's first chance faster than xdotool is even started: a run whose
# click came too late to tell is played again, up to five times. A click that
# never ends the sequence early fails every one of them.
. "$(dirname "$0")/e2e-lib.sh"
for attempt in 1 2 3 4 5; do
  e2e_click_splash "$1"
  e2e_wait '^\[SplashScreens\] end of the splash screens$'
  e2e_no_faults
  if ! grep -q 'splash 1' "$E2E_LOG"; then
    e2e_stop || e2e_fail "exit status $?"
    exit 0
  fi
  echo "attempt $attempt: the second splash showed before the click was taken"
  e2e_stop || e2e_fail "exit status $?"
  e2e_restart
done
e2e_fail "the second splash showed before the click was taken, in five runs"
