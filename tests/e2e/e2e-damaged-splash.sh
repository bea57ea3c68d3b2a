#!/usr/bin/env bash
# The first splash's picture, damaged (cut short) or missing: the start-up
# decodes it ahead while the window opens, but says why it cannot be shown
# once, as the splash's own load does, and the game goes on to the second
# splash and the main menu.
. "$(dirname "$0")/e2e-lib.sh"
# A copy of the program beside a copy of its content, to damage a file.
mkdir -p "$E2E_DIR/game/bin"
ln "$1/kagame" "$E2E_DIR/game/bin/kagame" 2>/dev/null || cp "$1/kagame" "$E2E_DIR/game/bin/kagame"
cp -r "$1/../Resources" "$E2E_DIR/game/Resources"
resources=$(realpath "$E2E_DIR/game/Resources")
picture=$resources/menus/splashes/studio.png
cp "$picture" "$E2E_DIR/studio.png"
options=$(cat "$(dirname "$0")/options-windowed.xml")

# The whole start as far as the second splash, then the main menu.
through_the_splashes() {
  e2e_start "$E2E_DIR/game/bin" "$options"
  e2e_wait '^\[SplashScreens\] splash 0$'
  e2e_wait '^\[SplashScreens\] splash 1$'
  window=$(e2e_window Tidewater)
  e2e_frames 40
  xdotool mousemove --window "$window" 300 200 click 1
  e2e_wait '^\[MainMenu\] main menu'
  e2e_stop || e2e_fail "$1: exit status $?"
}

while read -r how; do
  case $how in
    cut) head -c "$(($(stat -c %s "$E2E_DIR/studio.png") / 2))" "$E2E_DIR/studio.png" >"$picture" ;;
    text) echo "not a picture" >"$picture" ;;
    missing) rm -f "$picture" ;;
  esac
  through_the_splashes "$how"
  # What is said of it, said once, and naming the file.
  said=$(grep -F "splashes/studio.png" "$E2E_LOG" || true)
  [ -n "$said" ] || e2e_fail "$how: nothing said of the picture"
  [ "$(printf '%s\n' "$said" | sort | uniq -d)" = "" ] || e2e_fail "$how: said twice: $said"
  e2e_restart
done <<'CASES'
cut
text
missing
CASES
