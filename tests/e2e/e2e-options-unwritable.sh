#!/usr/bin/env bash
# Options that cannot be written on a full disk: main menu, "Options", the
# music's plus button, "Back", "Quit" and "Yes". The console names the file
# and why in one line and says nothing more of it; the options file before
# stays as it was. The disk is made full for the program alone by a limit on
# the size of the files it writes, which holds for root too; its console goes
# through a pipe, which the limit does not touch.
. "$(dirname "$0")/e2e-lib.sh"
mkdir -p "$E2E_DIR/limited"
program=$(realpath "$1/kagame")
cat >"$E2E_DIR/limited/kagame" <<WRAPPER
#!/usr/bin/env bash
set -o pipefail
( trap '' XFSZ; ulimit -f 0; exec "$program" "\$@" ) | cat
WRAPPER
chmod +x "$E2E_DIR/limited/kagame"
options=$(cat "$(dirname "$0")/options-windowed.xml")

e2e_to_main_menu "$E2E_DIR/limited" "$options"
# "Options", the music's plus button, "Back".
xdotool mousemove --window "$window" 144 354 click 1
e2e_wait '^\[OptionsMenu\] options$'
e2e_frames 40
xdotool mousemove --window "$window" 632 240 click 1
e2e_frames 40
xdotool mousemove --window "$window" 600 492 click 1
e2e_lines 2 '^\[MainMenu\] main menu$'
e2e_frames 40
e2e_quit "$window"

grep -qxF "[KaBackup::save] error can't write \"$SAVE_DIR/options.xml\" : File too large" "$E2E_LOG" ||
  e2e_fail "no line naming the options file and why it could not be written"
grep -q 'ActionManager::Save' "$E2E_LOG" && e2e_fail "a line of a game's save for the options"
[ "$(cat "$SAVE_DIR/options.xml")" = "$options" ] || e2e_fail "the options file before was not kept"
[ -e "$SAVE_DIR/options.xml.tmp" ] && e2e_fail "a temporary file was left"
exit 0
