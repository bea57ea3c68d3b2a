#!/usr/bin/env bash
# With no sound device at all the game still starts and ends cleanly, and
# tells the player so once: the next starts without a device are quiet, a
# start that finds one forgets it, and the next loss is told again.
export ALSOFT_DRIVERS=no-such-driver
. "$(dirname "$0")/e2e-lib.sh"

told() { grep -c '^\[MainMenu\] the player is told: confirmNotSound$' "$E2E_LOG"; }
remembered() { grep -c '<SoundNoticeShown value="1" />' "$SAVE_DIR/options.xml"; }

first=1
while read -r driver expected_told expected_remembered what; do
  # The first start writes the tests' window options; the next ones keep
  # the file as the game left it.
  if [ -n "$first" ]; then
    ALSOFT_DRIVERS=$driver e2e_to_main_menu "$1"
  else
    ALSOFT_DRIVERS=$driver e2e_to_main_menu "$1" ""
  fi
  first=
  [ "$(told)" = "$expected_told" ] || e2e_fail "$what: the notice told $(told) times, not $expected_told"
  [ "$(remembered)" = "$expected_remembered" ] ||
    e2e_fail "$what: options.xml remembers the notice $(remembered) times, not $expected_remembered"
  e2e_stop || e2e_fail "$what: exit status $?"
  e2e_restart
done <<'STARTS'
no-such-driver 1 1 the first start without a device
no-such-driver 0 1 the next start without a device
null 0 0 a start with a device
no-such-driver 1 1 the device lost again
STARTS
exit 0
