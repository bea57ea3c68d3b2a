# Shared by the end-to-end tests: runs the real program on its sample content
# in a virtual X server, with a fresh save folder and OpenAL Soft's null
# driver, and syncs on the program's console lines, never on sleeps.
#
#   e2e_start BIN_DIR [OPTIONS_XML [ARGUMENTS...]]
#                                     starts Xvfb (E2E_SCREEN, default
#                                     1024x768x24) and the program
#   e2e_wait REGEX [SECONDS]          waits for a console line (default 60 s
#                                     of play: see e2e_until)
#   e2e_until SECONDS WHAT COMMAND... waits until COMMAND succeeds
#   e2e_frames N                      waits until N more frames were drawn
#   e2e_click X Y                     moves the pointer there and clicks
#   e2e_move X Y
#   e2e_expect_size WINDOW WxH        fails unless the window has that size
#   e2e_shot FILE                     screenshot of the whole screen
#   e2e_pixel FILE X Y                "r g b" of one pixel of a screenshot
#   e2e_stop                          SIGTERM, then waits for the exit status
#   e2e_ends SECONDS WHAT             waits for the program to end by itself;
#                                     its exit status in $e2e_status
#   e2e_lines COUNT REGEX [SECONDS]   waits until COUNT console lines match
#   e2e_restart                       a fresh virtual X server for the next
#                                     e2e_start (the save folder stays)
#   e2e_quit WINDOW                   "Quit" and "Yes" on the main menu: the
#                                     program must end by itself with status 0
#   e2e_quit_ends                     the same, once "Yes" was clicked
#   e2e_new_game WINDOW               from the main menu: "New game", the
#                                     tutorial's "Yes", the clerk's greeting,
#                                     "Goodbye" and the first steps' hints
#                                     that follow it
#   e2e_play_to_quay WINDOW           e2e_new_game, then the door, until the
#                                     quay's film is over
#   e2e_click_splash BIN_DIR [OPTIONS_XML]
#                                     e2e_start in the tests' window (or with
#                                     those options), then a click on the
#                                     first splash; sets $window
#   e2e_to_main_menu BIN_DIR [OPTIONS_XML]
#                                     e2e_start in the tests' window (or with
#                                     those options; "" keeps the file there),
#                                     a click through the splashes, until the
#                                     main menu is up; sets $window
#   e2e_after REGEX COMMAND...        runs the command, then waits for one
#                                     more console line matching REGEX than
#                                     there was before it
#   e2e_copy_game BIN_DIR             a copy of the program beside a copy of
#                                     its content, for a test to change the
#                                     content; sets $bin (its folder) and
#                                     $office_logic (the office's script)
#   e2e_enter_office BIN_DIR          from a fresh save folder to the main
#                                     menu, then "New game" and the
#                                     tutorial's "Yes", until the office's
#                                     OnEnter has begun
#   click_lines                       how many clicks the host has read
#                                     (its click_line for each, with the
#                                     frame lines on)
#   click_read COUNT                  true once it has read more than COUNT
#   click_followed X Y WHAT           a click in $window, followed to the
#                                     host's line for it (into $line), the
#                                     buttons' refusals before it into
#                                     $refusals; counts it in $clicks
#   e2e_no_faults [EXPECTED]          fails on the first fault line on the
#                                     console so far (a sanitizer report, a
#                                     Lua error, a missing function, a file
#                                     that cannot be opened or is missing,
#                                     any "doesn't exist" line)
#                                     unless it matches the regex EXPECTED
#
# Every wait holds on a busy machine and fails within about two minutes,
# naming what it waited for, once the program has stopped moving: see
# e2e_until and e2e_watch.
set -u

E2E_DIR=$(mktemp -d)
E2E_LOG=$E2E_DIR/console.log
E2E_PID=
E2E_XVFB=
E2E_TAIL=
export XDG_DATA_HOME=$E2E_DIR/data
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS-null}
export KA_FIXED_STEP=1
# The host prints a line every 10 frames: the tests' frame clock.
export KA_FRAME_LOG=10
# A start-up error stays on the console: no message box waits for a click.
export KA_NO_MESSAGE_BOX=1
E2E_SCREEN=${E2E_SCREEN:-1024x768x24}
# Leaks are the unit tests' business: the X and GL drivers loaded here keep
# blocks that LeakSanitizer cannot even name once they are unloaded.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
SAVE_DIR=$XDG_DATA_HOME/Tidewater

E2E_FAULTS='Sanitizer|runtime error:|^Lua: |attempt to |stack traceback|Can.t parse|can.t find'
# A normal play names nothing that is not there.
E2E_FAULTS+="|doesn.t exist"
E2E_FAULTS+='|[Cc]an.t open|can.t be opened|could not open|[Mm]issing|No geometry file|failed to load'

# The host's line for each click it reads, and the buttons' for a refusal.
click_line='^\[KaHostView\] click released [0-9]+ ms before it was read, by (the server.s|SDL.s) time, -?[0-9]+ ms after the last validation$'
refused_line='^\[KaButtonLayout\] a click made while the program was stalled is refused'

click_lines() {
  grep -a -c -E -- "$click_line" "$E2E_LOG"
}

click_read() {
  [ "$(click_lines)" -gt "$1" ]
}

# Sets the caller's `refusals` and `line` (its locals, where it has them).
click_followed() {
  local read
  refusals=$(grep -a -c -E -- "$refused_line" "$E2E_LOG")
  read=$(click_lines)
  clicks=$((clicks + 1))
  xdotool mousemove --window "$window" "$1" "$2" click 1
  e2e_until 60 "host line for the click on $3" click_read "$read"
  line=$(grep -a -E -- "$click_line" "$E2E_LOG" | sed -n "$((read + 1))p")
}

e2e_no_faults() {
  local found
  found=$(grep -E -- "$E2E_FAULTS" "$E2E_LOG" | grep -v -E -- "${1:-^\$}" | head -n 1)
  [ -z "$found" ] || e2e_fail "a fault on the console: $found"
}

e2e_fail() {
  echo "FAIL: $*" >&2
  echo "--- console" >&2
  tail -n 40 "$E2E_LOG" >&2 2>/dev/null
  exit 1
}

e2e_cleanup() {
  e2e_unfollow_log
  [ -n "$E2E_PID" ] && kill -KILL "$E2E_PID" 2>/dev/null
  [ -n "$E2E_XVFB" ] && kill "$E2E_XVFB" 2>/dev/null
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

e2e_start() {
  local bin=$1 options=${2:-}
  shift $(($# < 2 ? $# : 2))
  mkdir -p "$SAVE_DIR"
  [ -n "$options" ] && printf '%s\n' "$options" > "$SAVE_DIR/options.xml"
  # Xvfb picks a free display and writes its number to the pipe.
  mkfifo "$E2E_DIR/displayfd"
  Xvfb -displayfd 3 -screen 0 "$E2E_SCREEN" -nolisten tcp 3>"$E2E_DIR/displayfd" >/dev/null 2>&1 &
  E2E_XVFB=$!
  local display
  read -r -t 30 display <"$E2E_DIR/displayfd" || e2e_fail "Xvfb did not start"
  export DISPLAY=:$display
  # There before the program opens it: a wait that starts first must not
  # find no file at all.
  : >"$E2E_LOG"
  e2e_follow_log
  "$bin/kagame" "$@" >"$E2E_LOG" 2>&1 &
  E2E_PID=$!
}

# One reader of the console for the whole run, on descriptor 7: a wait wakes
# at each new line (six times a second, with the frame lines) without
# starting a process. Starting several for each look cost the program under
# test a third of a two-core machine.
e2e_follow_log() {
  e2e_unfollow_log
  exec 7< <(exec tail -n 0 -F "$E2E_LOG" 2>/dev/null)
  E2E_TAIL=$!
}

e2e_unfollow_log() {
  [ -n "$E2E_TAIL" ] || return 0
  exec 7<&-
  # Closing its pipe may already have ended the follower; under set -e (the
  # soak) a failed kill here, in the exit trap, would make a passing run fail.
  kill "$E2E_TAIL" 2>/dev/null || true
  E2E_TAIL=
}

# Until the next console line, or three seconds; the lines already there are
# taken with it, so that a burst of them makes one look.
e2e_next_line() {
  local line status=0 size
  if [ -n "$E2E_TAIL" ]; then
    read -r -t 3 -u 7 line 2>/dev/null || status=$?
    if [ "$status" -eq 0 ]; then
      while read -r -t 0 -u 7 2>/dev/null && read -r -t 1 -u 7 line 2>/dev/null; do :; done
      return 0
    fi
    # More than 128: three seconds without a line. Otherwise the reader has
    # gone, and the console is followed as below from now on.
    [ "$status" -gt 128 ] && return 0
    e2e_unfollow_log
  fi
  size=$(stat -c %s "$E2E_LOG")
  timeout 3 tail -c +$((size + 1)) -f "$E2E_LOG" 2>/dev/null | head -c 1 >/dev/null || true
}

# The frames the program has drawn so far, by the host's last frame line.
e2e_frame_count() {
  local last
  last=$(grep -a '^\[KaHostView\] frame [0-9]*$' "$E2E_LOG" | tail -n 1)
  last=${last##* }
  case $last in '' | *[!0-9]*) echo 0 ;; *) echo "$last" ;; esac
}

# The fields of the program's stat line in /proc that follow its name (the
# main thread's, or with "all" the whole process's), into e2e_stat; false
# once it is gone. Read by the shell itself: the waits look several times a
# second.
e2e_read_stat() {
  local line file=/proc/$E2E_PID/task/$E2E_PID/stat
  [ "${1:-}" = all ] && file=/proc/$E2E_PID/stat
  read -r line 2>/dev/null <"$file" || return 1
  e2e_stat=${line##*) }
}

# The CPU time the program's main thread has had so far, in clock ticks (the
# driver's rasterising threads apart: they add up to several times the wall
# clock on an idle machine); with "all", that of all its threads.
e2e_cpu_ticks() {
  e2e_read_stat "${1:-}" || { echo 0; return; }
  set -- $e2e_stat
  echo $((${12} + ${13}))
}

# A program that has drawn no frame and had no CPU time on its main thread
# for this many seconds of wall time has stopped moving, whatever the load:
# a busy machine still gives a runnable thread some time every second. The
# main thread alone, because it is the one that draws, runs the scripts and
# takes the input: when it is blocked for good (a deadlock, a wait on a
# worker that never answers, SIGSTOP), the sound mixer and the music worker
# still tick, and the whole process's CPU time would go on growing.
E2E_STALL_SECONDS=${E2E_STALL_SECONDS:-60}

# The state letter of the program's main thread (R running, S sleeping, D
# waiting on a disk, T stopped, Z ended but not yet reaped), and what the
# kernel says it waits in.
e2e_thread_state() {
  local wchan=
  e2e_read_stat || { echo gone; return; }
  # The file has no end of line: read says so, and keeps what it read.
  read -r wchan 2>/dev/null <"/proc/$E2E_PID/task/$E2E_PID/wchan" || true
  case $wchan in 0 | '') echo "${e2e_stat%% *}" ;; *) echo "${e2e_stat%% *} in $wchan" ;; esac
}

# True while the program runs: neither reaped nor a zombie.
e2e_running() {
  [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null || return 1
  e2e_read_stat || return 0
  [ "${e2e_stat%% *}" != Z ]
}

# Fails naming WHAT once the program has ended (with its exit status).
e2e_fail_if_ended() {
  e2e_running && return 0
  [ -n "$E2E_PID" ] || e2e_fail "no $1: the program is not running"
  local status=0
  wait "$E2E_PID" 2>/dev/null || status=$?
  E2E_PID=
  # 127: not this shell's child (a wait in a subshell), its status unknown.
  [ "$status" -eq 127 ] && e2e_fail "no $1: the program ended"
  e2e_fail "no $1: the program ended (exit status $status)"
}

# e2e_watch_start, then e2e_watch FAILURE at every turn of a wait: fails with
# FAILURE ("no ...": what did not come) once the program has neither drawn a
# frame nor had CPU time on its main thread for E2E_STALL_SECONDS. It looks
# at most once a second.
e2e_watch_start() {
  e2e_watched_frames=$(e2e_frame_count)
  e2e_watched_cpu=$(e2e_cpu_ticks)
  e2e_moved=$SECONDS
  e2e_looked=$SECONDS
}

e2e_watch() {
  [ "$SECONDS" -ne "$e2e_looked" ] || return 0
  e2e_looked=$SECONDS
  local frames cpu
  frames=$(e2e_frame_count)
  cpu=$(e2e_cpu_ticks)
  if [ "$frames" != "$e2e_watched_frames" ] || [ "$cpu" != "$e2e_watched_cpu" ]; then
    e2e_watched_frames=$frames
    e2e_watched_cpu=$cpu
    e2e_moved=$SECONDS
    return 0
  fi
  [ $((SECONDS - e2e_moved)) -lt "$E2E_STALL_SECONDS" ] ||
    e2e_fail "$1: the program has stopped moving, no frame drawn (the last was $frames) and no CPU time on its main thread for $((SECONDS - e2e_moved)) s (its state: $(e2e_thread_state))"
}

# Runs COMMAND until it succeeds, waking at each new console line. A bound
# in seconds is one of play, so that it follows the machine's pace: it fails
# only once SECONDS have passed and, since the call, the program has drawn
# SECONDS of frames at 60 a second or its main thread has had SECONDS of CPU
# time (where a busy machine gives it less, it gets longer). A program that
# moves but so slowly that it gets neither fails after ten times SECONDS,
# ten minutes at least; one that has stopped moving fails after
# E2E_STALL_SECONDS (e2e_watch), one that has ended at once.
e2e_until() {
  local seconds=$1 what=$2
  shift 2
  local start=$SECONDS cap=$((seconds * 10 > 600 ? seconds * 10 : 600)) hz first cpu frames
  hz=$(getconf CLK_TCK)
  e2e_watch_start
  first=$e2e_watched_frames
  cpu=$e2e_watched_cpu
  while ! "$@"; do
    if ! e2e_running; then
      "$@" && return 0
      e2e_fail_if_ended "$what"
    fi
    e2e_watch "no $what"
    if [ $((SECONDS - start)) -ge "$seconds" ]; then
      frames=$(($(e2e_frame_count) - first))
      [ "$frames" -ge $((seconds * 60)) ] &&
        e2e_fail "no $what within $seconds s of play ($frames frames in $((SECONDS - start)) s)"
      [ $(($(e2e_cpu_ticks) - cpu)) -ge $((seconds * hz)) ] &&
        e2e_fail "no $what within $seconds s of the program's CPU time ($frames frames in $((SECONDS - start)) s)"
      [ $((SECONDS - start)) -ge "$cap" ] &&
        e2e_fail "no $what within $((SECONDS - start)) s ($frames frames)"
    fi
    e2e_next_line
  done
}

# Waits for the program to end by itself; its exit status in $e2e_status.
# Fails naming WHAT once SECONDS of wall time have passed while it moves, or
# once it has stopped moving (e2e_watch).
e2e_ends() {
  local seconds=$1 what=$2 start=$SECONDS
  e2e_watch_start
  while e2e_running; do
    [ $((SECONDS - start)) -lt "$seconds" ] || e2e_fail "$what: still running after $seconds s"
    e2e_watch "$what"
    timeout 2 tail --pid="$E2E_PID" -f /dev/null 2>/dev/null || true
  done
  e2e_status=0
  wait "$E2E_PID" 2>/dev/null || e2e_status=$?
  E2E_PID=
}

e2e_has_line() {
  grep -a -q -E -- "$1" "$E2E_LOG"
}

e2e_wait() {
  e2e_until "${2:-60}" "console line matching /$1/" e2e_has_line "$1"
}

e2e_frames() {
  local wanted=$1 have
  have=$(grep -c '^\[KaHostView\] frame' "$E2E_LOG" || true)
  local target=$((have + (wanted + 9) / 10 + 1))
  e2e_wait "^\\[KaHostView\\] frame $((target * 10))\$"
}

e2e_window() {
  xdotool search --sync --name "$1" | head -n 1
}

# Fails unless the window's size is WIDTHxHEIGHT.
e2e_expect_size() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "${WIDTH}x${HEIGHT}" = "$2" ] || e2e_fail "the window is ${WIDTH}x${HEIGHT}, not $2"
}

e2e_move() {
  xdotool mousemove --sync "$1" "$2"
}

e2e_click() {
  xdotool mousemove --sync "$1" "$2" click 1
}

e2e_shot() {
  import -window root "$1" 2>/dev/null || e2e_fail "no screenshot"
}

e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# True when the colour "r g b" is within tolerance of the expected one.
e2e_near() {
  local got=($1) want=($2) tolerance=${3:-24} i
  for i in 0 1 2; do
    local d=$((got[i] - want[i]))
    [ ${d#-} -le "$tolerance" ] || return 1
  done
}

e2e_stop() {
  kill -TERM "$E2E_PID"
  e2e_ends 300 "the end after SIGTERM"
  return $e2e_status
}

e2e_has_lines() {
  [ "$(grep -a -c -E -- "$2" "$E2E_LOG")" -ge "$1" ]
}

e2e_lines() {
  e2e_until "${3:-60}" "line $1 of /$2/" e2e_has_lines "$1" "$2"
}

e2e_after() {
  local pattern=$1 count
  shift
  count=$(grep -c -E -- "$pattern" "$E2E_LOG")
  "$@"
  e2e_lines $((count + 1)) "$pattern" 60
}

# e2e_start in the tests' window (or with those options), then a click on
# the first splash once buttons take clicks (after 30 frames); sets $window.
e2e_click_splash() {
  e2e_start "$1" "${2-$(cat "$(dirname "${BASH_SOURCE[0]}")/options-windowed.xml")}"
  e2e_wait '^\[SplashScreens\] splash 0$'
  window=$(e2e_window Tidewater)
  e2e_frames 40
  xdotool mousemove --window "$window" 300 200 click 1
}

e2e_to_main_menu() {
  e2e_click_splash "$@"
  e2e_wait '^\[MainMenu\] main menu$'
  e2e_frames 40
}

e2e_copy_game() {
  mkdir -p "$E2E_DIR/game/bin"
  ln "$1/kagame" "$E2E_DIR/game/bin/kagame" 2>/dev/null || cp "$1/kagame" "$E2E_DIR/game/bin/kagame"
  cp -r "$1/../Resources" "$E2E_DIR/game/Resources"
  bin=$E2E_DIR/game/bin
  office_logic=$E2E_DIR/game/Resources/scenes/01/01010/Logic01010.lua
}

e2e_enter_office() {
  rm -rf "$SAVE_DIR"
  e2e_to_main_menu "$1"
  xdotool mousemove --window "$window" 144 192 click 1
  e2e_frames 40
  xdotool mousemove --window "$window" 304 372 click 1
  e2e_wait '^\[Logic01010\] enter from $' 120
}

e2e_restart() {
  [ -n "$E2E_XVFB" ] && { kill "$E2E_XVFB" 2>/dev/null || true; wait "$E2E_XVFB" 2>/dev/null || true; }
  E2E_XVFB=
  rm -f "$E2E_DIR/displayfd"
}

e2e_quit() {
  local window=$1
  xdotool mousemove --window "$window" 144 462 click 1
  e2e_frames 40
  xdotool mousemove --window "$window" 304 372 click 1
  e2e_quit_ends
}

e2e_quit_ends() {
  e2e_wait '^\[MainMenu\] quit$'
  e2e_ends 300 "the end after Quit"
  [ "$e2e_status" -eq 0 ] || e2e_fail "exit status $e2e_status after Quit"
}

e2e_new_game() {
  local window=$1
  # "New game" (no save yet: straight to the tutorial question), then "Yes".
  xdotool mousemove --window "$window" 144 192 click 1
  e2e_frames 40
  xdotool mousemove --window "$window" 304 372 click 1
  e2e_wait '^\[Logic01010\] enter from $'
  # The greeting, then the notepad's last answer ("Goodbye", the third).
  e2e_wait '^\[Logic01010\] the clerk waits for an answer$' 180
  e2e_frames 20
  xdotool mousemove --window "$window" 120 180 click 1
  e2e_wait '^\[Logic01010\] answered 01010_ANS_FIN$'
  # The guidance asked for: two hints, which hold the clicks while shown.
  e2e_wait '^\[Logic01010\] first steps told: walking and the eye$' 120
}

e2e_play_to_quay() {
  local window=$1
  e2e_new_game "$window"
  e2e_frames 40
  xdotool mousemove --window "$window" 112 161 click 1
  e2e_wait '^\[Logic01020\] enter from 01010$' 120
  e2e_wait '^\[Logic01020\] the film of the quay is over$' 180
}
