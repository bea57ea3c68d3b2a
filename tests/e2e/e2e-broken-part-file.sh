#!/usr/bin/env bash
# A "texts/Part.lua" that does not run to its end (cut short, or raising an
# error) is refused as a missing one is: its full path on the console, exit
# status 1, and no save folder read or written (the title it stopped short of
# would name another folder than the player's).
. "$(dirname "$0")/e2e-lib.sh"
# A copy of the program beside a copy of its content, to break the file.
mkdir -p "$E2E_DIR/game/bin"
ln "$1/kagame" "$E2E_DIR/game/bin/kagame" 2>/dev/null || cp "$1/kagame" "$E2E_DIR/game/bin/kagame"
cp -r "$1/../Resources" "$E2E_DIR/game/Resources"
part=$(realpath "$E2E_DIR/game/Resources/texts/Part.lua")
cp "$part" "$E2E_DIR/Part.lua.good"
# The player's folder, with options of their own.
mkdir -p "$SAVE_DIR"
cp "$(dirname "$0")/options-windowed.xml" "$SAVE_DIR/options.xml"

while IFS='|' read -r what tail; do
  { cat "$E2E_DIR/Part.lua.good"; printf '\n%b' "$tail"; } >"$part"
  e2e_start "$E2E_DIR/game/bin"
  e2e_ends 300 "$what: the refusal's end"
  [ "$e2e_status" -eq 1 ] || e2e_fail "$what: exit status $e2e_status"
  grep -qxF "The game cannot start: \"$part\" does not run." "$E2E_LOG" ||
    e2e_fail "$what: no message with its full path"
  grep -q 'SplashScreens' "$E2E_LOG" && e2e_fail "$what: the game started anyway"
  made=$(ls -A "$XDG_DATA_HOME")
  [ "$made" = Tidewater ] || e2e_fail "$what: made under the data home: $made"
  [ "$(ls -A "$SAVE_DIR")" = options.xml ] || e2e_fail "$what: written in the player's folder: $(ls -A "$SAVE_DIR")"
  cmp -s "$SAVE_DIR/options.xml" "$(dirname "$0")/options-windowed.xml" || e2e_fail "$what: the options changed"
  e2e_restart
done <<'CASES'
cut short|versionString = 
an error raised|error("no part")
CASES

# Mended, it starts.
cp "$E2E_DIR/Part.lua.good" "$part"
e2e_start "$E2E_DIR/game/bin"
e2e_wait '^\[SplashScreens\] splash 0$'
e2e_stop || e2e_fail "exit status $? with the file mended"
exit 0
