#!/usr/bin/env bash
# The options turn the activity log on in "act" below the save folder, and
# links planted there lead outside: "act" itself, then "act/Full", then the
# log "act/Full/.xml". Each is refused by name as the program starts, and in
# none of the runs is anything made or written outside, through a periodic
# save either. Then a log far above the size bound: put aside by name, kept
# byte for byte, and a new log is started beside it.
. "$(dirname "$0")/e2e-lib.sh"

options="$(cat "$(dirname "$0")/options-windowed.xml")
<ActivityTracking value=\"1\" path=\"act\" />"
outside=$E2E_DIR/outside

# Frames for as long as it takes two periodic saves (every 5 s of the game's
# clock, which steps 1/60 s a frame here) to come: a save refused says
# nothing more, so nothing else tells.
two_saves_later() {
  e2e_frames 660
}

outside_untouched() {
  [ "$(cat "$outside/victim")" = outside ] || e2e_fail "$1: the file outside was written"
  [ "$(ls -A "$outside")" = victim ] || e2e_fail "$1: files were made outside: $(ls -A "$outside")"
}

run() {
  local name=$1 link=$2 target=$3 refusal=$4
  rm -rf "$SAVE_DIR/act" "$outside"
  mkdir -p "$outside" "$(dirname "$SAVE_DIR/$link")"
  printf 'outside\n' >"$outside/victim"
  ln -s "$target" "$SAVE_DIR/$link"
  e2e_start "$BIN" "$options"
  e2e_wait "$refusal"
  e2e_wait '^\[KaHostView\] frame'
  two_saves_later
  e2e_stop || e2e_fail "$name: exit status $?"
  outside_untouched "$name"
  e2e_restart
}

BIN=$1
mkdir -p "$SAVE_DIR"
run "a link as the first folder" act "$outside" \
  '^\[KaCore::setActivityTrackingFolder\] ".*/Tidewater/act" is a link: the activity log is not written through it$'
run "a link as a deeper folder" act/Full "$outside" \
  '^\[KaCore::setActivityTrackingFolder\] ".*/Tidewater/act/Full" is a link: the activity log is not written through it$'
run "a link as the log" act/Full/.xml "$outside/victim" \
  '^\[KaCore::setActivityTrackingFolder\] ".*/Tidewater/act/Full/\.xml" is a link: it is not followed; a new activity log takes its place$'
# The link gave way to a log of the game's own.
[ -f "$SAVE_DIR/act/Full/.xml" ] && [ ! -L "$SAVE_DIR/act/Full/.xml" ] || e2e_fail "the log is not a regular file"
grep -q '<Activities>' "$SAVE_DIR/act/Full/.xml" || e2e_fail "the log holds no activities"

# A log of 3 MB: refused before it is parsed, kept aside, a new log begun.
rm -rf "$SAVE_DIR/act"
mkdir -p "$SAVE_DIR/act/Full"
{
  printf '<?xml version="1.0" ?><Activities><KaFileActivity>'
  for i in $(seq 1 30000); do printf '<File relativePath="old%d" realPath="old" mode="binary read" opened="1" />' "$i"; done
  printf '</KaFileActivity></Activities>'
} >"$SAVE_DIR/act/Full/.xml"
size=$(stat -c %s "$SAVE_DIR/act/Full/.xml")
sum=$(md5sum <"$SAVE_DIR/act/Full/.xml")
printf 'earlier\n' >"$SAVE_DIR/act/Full/.xml.large"
e2e_start "$BIN" "$options"
e2e_wait "^\\[KaCore::setActivityTrackingFolder\\] the activity log \".*/act/Full/\\.xml\" is too large \\($size bytes, at most 1048576\\): it is kept as \".*/act/Full/\\.xml\\.large\\.1\" and a new log is started\$"
e2e_wait '^\[MainMenu\] main menu$' 120
e2e_wait '^\[KaHostView\] frame'
# The new log appears with the first periodic save.
new_log() { e2e_frames 10 && grep -q '<Activities>' "$SAVE_DIR/act/Full/.xml" 2>/dev/null; }
e2e_until 60 "new log" new_log
e2e_stop || e2e_fail "exit status $?"
[ "$(md5sum <"$SAVE_DIR/act/Full/.xml.large.1")" = "$sum" ] || e2e_fail "the log put aside changed"
[ "$(cat "$SAVE_DIR/act/Full/.xml.large")" = earlier ] || e2e_fail "the earlier log put aside was overwritten"
new=$(stat -c %s "$SAVE_DIR/act/Full/.xml")
[ "$new" -lt 1048576 ] || e2e_fail "the new log is $new bytes"
grep -q 'old1"' "$SAVE_DIR/act/Full/.xml" && e2e_fail "the new log carries the old records"
exit 0
