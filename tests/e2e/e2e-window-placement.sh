#!/usr/bin/env bash
# The window opens centred on its screen, whatever its size, and never larger
# than the screen: absurd sizes in "options.xml" or on the command line are
# cut down to the screen's (the window's size written back is the one it had).
# Nor smaller than 800x600, the smallest the game's screens hold in: smaller
# sizes asked for by the options or the command line open at that size, and
# a window made smaller (no window manager here to hold the hint) grows back.
. "$(dirname "$0")/e2e-lib.sh"
bin=$1

# Fails unless the window is WxH at X,Y.
expect_geometry() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "${WIDTH}x${HEIGHT}+${X}+${Y}" = "$2" ] || e2e_fail "the window is ${WIDTH}x${HEIGHT}+${X}+${Y}, not $2"
}

while IFS='|' read -r screen size arguments expected; do
  E2E_SCREEN=$screen
  rm -rf "$SAVE_DIR"
  # shellcheck disable=SC2086
  e2e_start "$bin" "<?xml version=\"1.0\" ?>
<DebugResolution x=\"${size%x*}\" y=\"${size#*x}\" />
<DebugFullScreen value=\"0\" />" $arguments
  e2e_wait "^\\[KaHostView\\] size ${expected%%+*}\$"
  e2e_wait '^\[SplashScreens\] splash 0$'
  window=$(e2e_window Tidewater)
  e2e_frames 10
  expect_geometry "$window" "$expected"
  if [ "${expected%%+*}" = 800x600 ]; then
    xdotool windowsize "$window" 400 300
    e2e_frames 10
    expect_geometry "$window" "800x600+${expected#*+}"
  fi
  e2e_stop || e2e_fail "$size $arguments: exit status $?"
  if [ -z "$arguments" ]; then
    grep -q "<DebugResolution x=\"${expected%%x*}\" y=\"$(echo "$expected" | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/')\"" "$SAVE_DIR/options.xml" ||
      e2e_fail "$size: the size written back is not the window's: $(cat "$SAVE_DIR/options.xml")"
  fi
  e2e_restart
done <<'CASES'
1280x1024x24|800x600||800x600+240+212
1920x1200x24|1024x768|--windowed 1920x1080|1920x1080+0+60
1024x768x24|100000x100000||1024x768+0+0
1024x768x24|30000x30000||1024x768+0+0
1024x768x24|800x600|--windowed 16384x600|1024x600+0+84
1024x768x24|480x360||800x600+112+84
1024x768x24|1024x768|--windowed 320x240|800x600+112+84
1024x768x24|1024x768|--windowed 1000x240|1000x600+12+84
CASES
exit 0
