#!/usr/bin/env bash
# What others may leave in the save folder: named pipes in place of
# "options.xml" and "save.xml", a folder for the slot "0.xml", a "lock" that
# is a link to a file that does not exist, and links named after the saves'
# temporaries pointing outside. The program starts (nothing blocks on a
# pipe), puts the options aside as damaged, refuses "Continue" by the usual
# question, and its new game's saves are regular files written inside the
# folder: nothing outside is created or changed. Then a folder "save.xml":
# "Continue" is refused the same way, and the folder stays as it was.
. "$(dirname "$0")/e2e-lib.sh"
# "Continue" on the main menu, refused by the usual question, the file's
# open refused by name for the reason given.
continue_is_refused() {
  xdotool mousemove --window "$window" 144 246 click 1
  e2e_wait '^\[Application\] the save "save.xml" cannot be loaded: not XML \(Failed to open file\)$'
  grep -q -E "^KaBaseFile::nativeOpen: Can't open \".*/save.xml\", $1\$" "$E2E_LOG" ||
    e2e_fail "the refusal did not name the file: no \"$1\""
  e2e_frames 40
}

outside=$E2E_DIR/outside
mkdir -p "$SAVE_DIR" "$outside"
printf 'outside\n' >"$outside/victim"
mkfifo "$SAVE_DIR/options.xml" "$SAVE_DIR/save.xml"
mkdir "$SAVE_DIR/0.xml"
ln -s "$outside/created-by-lock" "$SAVE_DIR/lock"
for name in save.xml options.xml 0.xml; do
  ln -s "$outside/victim" "$SAVE_DIR/$name.tmp"
done

e2e_start "$1" "" --windowed 800x600
e2e_wait '^\[KaBackup::lock\] ".*/lock" is a link: it is replaced by a lock file$'
e2e_wait '^\[Application\] the damaged "options.xml" is kept as ".*/options.xml.damaged"; the options start from their defaults$'
e2e_wait '^\[MainMenu\] main menu$' 120
window=$(e2e_window Tidewater)
e2e_frames 40
[ -p "$SAVE_DIR/options.xml.damaged" ] || e2e_fail "the pipe was not put aside"

# "Continue": the pipe is no save; "Yes" starts a new game, which saves.
continue_is_refused 'not a regular file'
xdotool mousemove --window "$window" 304 372 click 1
e2e_wait '^\[Application\] a new game instead of the unreadable save$'
# The guidance question, as for any new game: "Yes".
e2e_wait '^\[MainMenu\] the player is asked: confirmTuto$'
e2e_frames 40
xdotool mousemove --window "$window" 304 372 click 1
e2e_wait '^\[Logic01010\] enter from $' 120
# The office asks for a save as it is entered, made at the next frame.
e2e_frames 30
grep -q '<Save' "$SAVE_DIR/save.xml" 2>/dev/null || e2e_fail "no game saved in save.xml"
e2e_stop || e2e_fail "exit status $?"

[ -f "$SAVE_DIR/save.xml" ] && [ ! -L "$SAVE_DIR/save.xml" ] || e2e_fail "save.xml is not a regular file"
[ -f "$SAVE_DIR/options.xml" ] && [ ! -L "$SAVE_DIR/options.xml" ] || e2e_fail "options.xml is not a regular file"
[ -f "$SAVE_DIR/lock" ] && [ ! -L "$SAVE_DIR/lock" ] || e2e_fail "the lock is not a regular file"
[ "$(cat "$outside/victim")" = outside ] || e2e_fail "the file outside was written: $(cat "$outside/victim")"
[ "$(ls "$outside")" = victim ] || e2e_fail "files were made outside: $(ls "$outside")"
[ -d "$SAVE_DIR/0.xml" ] || e2e_fail "the folder 0.xml went"

# A folder "save.xml": refused by name, the folder kept.
rm -f "$SAVE_DIR/save.xml"
mkdir "$SAVE_DIR/save.xml"
printf 'kept\n' >"$SAVE_DIR/save.xml/inside"
e2e_restart
e2e_start "$1" "$(cat "$(dirname "$0")/options-windowed.xml")"
e2e_wait '^\[MainMenu\] main menu$' 120
window=$(e2e_window Tidewater)
e2e_frames 40
continue_is_refused 'Is a directory'
# "No": back to the menu, nothing changed.
xdotool mousemove --window "$window" 496 372 click 1
e2e_frames 40
grep -q '^\[Logic01010\] enter from' "$E2E_LOG" && e2e_fail "\"No\" entered a scene"
e2e_stop || e2e_fail "exit status $?"
[ "$(cat "$SAVE_DIR/save.xml/inside")" = kept ] || e2e_fail "the folder save.xml was changed"
exit 0
