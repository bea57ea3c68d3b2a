#!/usr/bin/env bash
# With no sound device at all the game still starts and ends cleanly, and
# tells the player so once: the next starts without a device are quiet, a
# start that finds one forgets it, and the next loss is told again. The
# console has the game's own line for it, not the sound libraries' lines
# for each driver they tried, unless KA_SOUND_LOG=1 asks for them. ALSA
# with no configuration at all fails as on a machine without a sound card,
# whatever cards this one has, after one line of its own and one of
# OpenAL's.
export ALSOFT_DRIVERS=no-such-driver
export ALSA_CONFIG_PATH=/dev/null
. "$(dirname "$0")/e2e-lib.sh"

told() { grep -c '^\[MainMenu\] the player is told: confirmNotSound$' "$E2E_LOG"; }
remembered() { grep -c '<SoundNoticeShown value="1" />' "$SAVE_DIR/options.xml"; }
no_device() { grep -c '^\[KaSoundManager\] no sound device: .*KA_SOUND_LOG=1' "$E2E_LOG"; }
library_lines() { grep -a -c -E '^(ALSA lib |AL lib: )' "$E2E_LOG"; }

first=1
while read -r driver sound_log expected_told expected_remembered expected_no_device libraries what; do
  [ "$sound_log" = - ] && sound_log=
  # The first start writes the tests' window options; the next ones keep
  # the file as the game left it.
  if [ -n "$first" ]; then
    ALSOFT_DRIVERS=$driver KA_SOUND_LOG=$sound_log e2e_to_main_menu "$1"
  else
    ALSOFT_DRIVERS=$driver KA_SOUND_LOG=$sound_log e2e_to_main_menu "$1" ""
  fi
  first=
  [ "$(told)" = "$expected_told" ] || e2e_fail "$what: the notice told $(told) times, not $expected_told"
  [ "$(remembered)" = "$expected_remembered" ] ||
    e2e_fail "$what: options.xml remembers the notice $(remembered) times, not $expected_remembered"
  [ "$(no_device)" = "$expected_no_device" ] ||
    e2e_fail "$what: the game's line for no sound device $(no_device) times, not $expected_no_device"
  case $libraries in
    none) [ "$(library_lines)" = 0 ] || e2e_fail "$what: $(library_lines) lines of the sound libraries on the console" ;;
    some) [ "$(library_lines)" -gt 0 ] || e2e_fail "$what: none of the sound libraries' lines on the console" ;;
  esac
  e2e_stop || e2e_fail "$what: exit status $?"
  e2e_restart
done <<'STARTS'
alsa - 1 1 1 none the first start without a device
alsa 1 0 1 1 some the next start without a device, the libraries' lines asked for
null - 0 0 0 none a start with a device
no-such-driver - 1 1 1 none the device lost again
STARTS
exit 0
