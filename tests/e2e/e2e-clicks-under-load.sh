#!/usr/bin/env bash
# The menus clicked through by a program held to a slow pace on a busy
# machine: a large window drawn by Mesa's software renderer on one thread,
# a busy loop on every other core (each bounded in time), the real clock.
# Rounds of clicks on every confirmation and menu: the no-sound notice's
# "OK", the unreadable save's "No", "Quit" then "No", "Options" then "Back",
# "Load" then its arrow back, the bonus menu, the harbour's gallery and
# their "Back".
#
# Every click is followed to the program's own line for it (the host writes
# one for each click it reads, with the frame lines), and then judged:
#   - taken: the line of what it opens;
#   - refused as made during a stall: the buttons' line gives the gap
#     between frames it was made in, the limit it crossed and what set that
#     limit (the 0.2 s floor, four times the frames' pace, twice a common gap
#     or twice the hitches that keep coming) with the length it is a
#     multiple of. The gap must be over that limit, the limit what the rule
#     gives for its source, and the gap a real stall: over 0.2 s and at
#     least three times the frames' pace measured here from the host's frame
#     lines (the first window of them for a refusal that came before it). A
#     click refused in a gap that is not (the program drawing slowly but
#     steadily, its frames flowing) fails the test at once;
#   - too soon after the last validation (under 501 ms, which the host's
#     line tells): made again;
#   - otherwise lost, which fails the test at the end.
# Every click must have been placed by the X server's time of it, not by
# SDL's time of reading. Then, in each round, the program is stopped
# (SIGSTOP) for 3 s or more, and for more than twice its longest recent
# frame (hitches that keep coming are taken up to twice their length), with
# a click made while it is stopped: that click must be refused, judged made
# well before the end of the stall it was made in, as only the server's
# time can tell.
#
# Then into the game and out again: the unreadable save's "Yes", the
# guidance question's "No", the clerk's "Goodbye", the satchel and its
# "Main menu", "New game" then "No", and "Quit" then "Yes", after which the
# program must end by itself. The counts are printed at the end.
#
#   E2E_LOAD_ROUNDS   rounds of the menu clicks (default 3)
#   E2E_LOAD_BUSY     busy loops (default: one for every other core; 0 for
#                     none)
#   E2E_LOAD_SCALE    the window's size in 800x600 windows (default 3)
#   E2E_SHOTS         a folder: a screenshot there after every click taken
export ALSOFT_DRIVERS=no-such-driver
# A slow pace of its own: the whole window rasterised on one thread.
export LP_NUM_THREADS=1
scale=${E2E_LOAD_SCALE:-3}
E2E_SCREEN=$((800 * scale + 64))x$((600 * scale + 64))x24
. "$(dirname "$0")/e2e-lib.sh"
# The real clock: the program must see its own slow frames.
export KA_FIXED_STEP=0
rounds=${E2E_LOAD_ROUNDS:-3}
busy=${E2E_LOAD_BUSY:-$((($(nproc) + 1) / 2))}

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap 'stop_busy; [ -n "$E2E_PID" ] && kill -CONT "$E2E_PID" 2>/dev/null; e2e_cleanup' EXIT
for ((i = 0; i < busy; i++)); do
  timeout 1200 bash -c 'while :; do :; done' &
  busy_pids+=($!)
done

mkdir -p "$SAVE_DIR"
printf '%s\n' '<Save><WarpName zone="01" scene="99999"/></Save>' >"$SAVE_DIR/save.xml"
e2e_start "$1" "$(sed "s/x=\"800\" y=\"600\"/x=\"$((800 * scale))\" y=\"$((600 * scale))\"/" \
  "$(dirname "$0")/options-windowed.xml")"
e2e_wait '^\[SplashScreens\] splash 0$' 180
# Drawn once: the window is on the screen and takes the pointer's clicks.
e2e_wait '^\[KaHostView\] first frame$' 180
window=$(e2e_window Tidewater)

clicks=0
stopped_windows=0
taken=0
in_stall=0
too_soon=0
lost=0

# The frames' pace in microseconds as the host's frame lines give it: the
# shortest mean frame (work and swap) of the last three ten-frame windows
# before console line $1. A stall inside a window lengthens that window
# only.
frames_pace() {
  head -n "$1" "$E2E_LOG" | grep -a '^\[KaHostView\] work [0-9]* frames: ' | tail -n 4 |
    awk '{ n = $3; w = $5; s = $12
           if (NR > 1 && n > pn) { m = (w + s - pw - ps) / (n - pn); if (best == "" || m < best) best = m }
           pn = n; pw = w; ps = s }
         END { print int(best + 0) }'
}

# The longest frame in microseconds by the host's frame lines before console
# line $1, over the windows of the last 30 s of frames by their work and
# swap time (which leave out little else): longer than the last three
# hitches take when they keep coming. The first $2 windows are left out:
# the last of them holds the test's own last stop, no frame of the
# program's.
longest_recent_frame() {
  head -n "$1" "$E2E_LOG" | grep -a '^\[KaHostView\] work [0-9]* frames: ' | tail -n "+$(($2 + 1))" |
    awk '{ w[NR] = $5 + $12; l[NR] = $21 }
         END { for (i = NR; i > 0 && w[NR] - w[i] <= 30000000; i--) if (l[i] > m) m = l[i]; print m + 0 }'
}

# Judges the refusal on console line $1: its gap must be over the limit the
# line names, that limit what the rule gives for what the line says set it,
# and the gap a real stall. Sets refused_gap and refused_before
# (milliseconds).
judge_refusal() {
  local number=$1 line pace limit source basis low high windows_end work='^\[KaHostView\] work [0-9]* frames: '
  line=$(sed -n "${number}p" "$E2E_LOG")
  [[ $line =~ made\ ([0-9]+)\ ms\ before\ the\ end\ of\ a\ gap\ of\ ([0-9]+)\ ms\ between\ frames,\ over\ the\ ([0-9]+)\ ms\ that\ make\ a\ stall\ \((the\ floor|four\ times\ frames|twice\ the\ common\ gap|twice\ the\ recurring\ hitches)\ of\ ([0-9]+)\ ms\)$ ]] ||
    e2e_fail "a refusal that does not say what it was judged against: $line"
  refused_before=${BASH_REMATCH[1]}
  refused_gap=${BASH_REMATCH[2]}
  limit=${BASH_REMATCH[3]}
  source=${BASH_REMATCH[4]}
  basis=${BASH_REMATCH[5]}
  # Whole milliseconds, cut down: a limit of four times a pace printed P
  # prints from 4P to 4P + 3, one of twice a length printed L from 2L to
  # 2L + 1. The floor is the least limit: any other source gives more.
  case $source in
    "the floor") low=200 high=200 ;;
    "four times frames") low=$((basis * 4)) high=$((basis * 4 + 3)) ;;
    *) low=$((basis * 2)) high=$((basis * 2 + 1)) ;;
  esac
  [ "$limit" -ge "$low" ] && [ "$limit" -le "$high" ] && [ "$limit" -ge 200 ] ||
    e2e_fail "a refusal whose limit is not what the rule gives for $source of $basis ms: $line"
  # A gap over the limit prints at least the limit.
  [ "$refused_gap" -ge "$limit" ] || e2e_fail "a refusal of a gap under the limit it names: $line"
  # A refusal early in the run, before the frame lines give a window of
  # frames counted from past the start, is judged by the first such window,
  # waited for. A real stall (over four frames) inside that window still
  # comes out over three times the window's mean frame. When the program
  # says the 0.2 s floor set its limit then, the floor alone is the
  # judgement: its first frames, drawn at start-up on a loaded machine, are
  # no measure of the pace, and the rule counts the time not seen yet as
  # smooth frames.
  windows_end=$number
  pace=0
  if [ "$(head -n "$number" "$E2E_LOG" | grep -a -c -E -- "$work")" -lt 2 ]; then
    if [ "$source" != "the floor" ]; then
      e2e_lines 2 "$work" 120
      windows_end=$(grep -a -n -E -- "$work" "$E2E_LOG" | sed -n 2p | cut -d: -f1)
      pace=$(frames_pace "$windows_end")
    fi
  else
    pace=$(frames_pace "$windows_end")
  fi
  echo "refused: made $refused_before ms before the end of a gap of $refused_gap ms, over $limit ms ($source of" \
    "$basis ms); the frame lines' pace $((pace / 1000)) ms"
  # The line gives whole milliseconds, cut down: a gap printed G was at
  # least G and under G + 1 ms, so one over the 200 ms floor prints 200. No
  # real stall is under three frames of the frame lines' pace.
  if [ "$refused_gap" -lt 200 ] || [ $(((refused_gap + 1) * 1000)) -le $((pace * 3)) ]; then
    e2e_fail "a click refused while frames were flowing: a gap of $refused_gap ms between frames of $((pace / 1000)) ms" \
      "by the frame lines ($line)"
  fi
}

# click X Y REGEX WHAT [last]: X and Y in an 800x600 window. Clicks until
# one more line matches REGEX, each click judged by the program's lines for
# it (see above). "last": the click that ends the program.
click() {
  local x=$(($1 * scale)) y=$(($2 * scale)) pattern=$3 what=$4 last=${5:-}
  local before refusals tries line number refused
  before=$(grep -a -c -E -- "$pattern" "$E2E_LOG")
  for ((tries = 0; tries < 12; tries++)); do
    click_followed "$x" "$y" "$what"
    [[ $line == *"by the server's time"* ]] ||
      e2e_fail "$what: a click placed by SDL's time of reading, not the server's time of the click: $line"
    # A refusal is judged even when what was awaited came by itself (the
    # splashes end on their own).
    refused=
    if [ "$(grep -a -c -E -- "$refused_line" "$E2E_LOG")" -gt "$refusals" ]; then
      number=$(grep -a -n -E -- "$refused_line" "$E2E_LOG" | sed -n "$((refusals + 1))p" | cut -d: -f1)
      judge_refusal "$number"
      in_stall=$((in_stall + 1))
      refused=1
    fi
    if [ "$(grep -a -c -E -- "$pattern" "$E2E_LOG")" -gt "$before" ]; then
      taken=$((taken + 1))
      [ -n "$last" ] && return
      [ -n "${E2E_SHOTS:-}" ] && e2e_shot "$E2E_SHOTS/$(printf '%03d' "$taken")-${what//[^A-Za-z0-9]/_}.png"
      return
    fi
    [ -n "$refused" ] && continue
    [[ $line =~ ,\ (-?[0-9]+)\ ms\ after\ the\ last\ validation$ ]]
    if [ "${BASH_REMATCH[1]}" -lt 501 ]; then
      too_soon=$((too_soon + 1))
    else
      lost=$((lost + 1))
      echo "lost: $what ($line)" >&2
    fi
  done
  e2e_fail "$what: not taken in $tries clicks"
}

# A click on "Options" made while the program is stopped: refused, and
# placed by the server's time well inside the stall. The stop lasts 3 s, or
# eight of the program's frames if that is longer (a stall is a gap several
# times the program's frames), or more than twice its longest recent frame
# (hitches that keep coming are taken up to twice their length), measured
# from its frame lines once there are enough of them, and stopped right
# after a fresh one: the frames since the last line are seen by the program
# and not yet by the test, and on a busy machine a few of them can be the
# longest yet. The length of the stop makes the stall: it is no wait for the
# program.
click_while_stopped() {
  local refusals read line pace longest beyond stop windows
  windows=$(grep -a -c '^\[KaHostView\] work [0-9]* frames: ' "$E2E_LOG")
  e2e_lines $((windows < 3 ? 4 : windows + 1)) '^\[KaHostView\] work [0-9]* frames: ' 120
  pace=$(frames_pace "$(wc -l <"$E2E_LOG")")
  longest=$(longest_recent_frame "$(wc -l <"$E2E_LOG")" "$stopped_windows")
  stop=$(((pace * 8 + 999999) / 1000000))
  beyond=$(((longest * 2 + 500000 + 999999) / 1000000))
  [ "$stop" -ge "$beyond" ] || stop=$beyond
  [ "$stop" -ge 3 ] || stop=3
  echo "stopped for $stop s: frames of $((pace / 1000)) ms, the longest recent $((longest / 1000)) ms"
  refusals=$(grep -a -c -E -- "$refused_line" "$E2E_LOG")
  read=$(click_lines)
  kill -STOP "$E2E_PID"
  e2e_until 60 "the program stopped by SIGSTOP" eval '[[ $(e2e_thread_state) == T* ]]'
  # The window the program writes next holds the stop.
  stopped_windows=$(($(grep -a -c '^\[KaHostView\] work [0-9]* frames: ' "$E2E_LOG") + 1))
  xdotool mousemove --window "$window" $((144 * scale)) $((354 * scale)) click 1
  sleep "$stop"
  kill -CONT "$E2E_PID"
  clicks=$((clicks + 1))
  e2e_until 60 "host line for the click made while stopped" click_read "$read"
  line=$(grep -a -E -- "$click_line" "$E2E_LOG" | sed -n "$((read + 1))p")
  [[ $line == *"by the server's time"* ]] ||
    e2e_fail "the click made while stopped placed by SDL's time of reading, not the server's: $line"
  [ "$(grep -a -c -E -- "$refused_line" "$E2E_LOG")" -gt "$refusals" ] ||
    e2e_fail "a click made while the program was stopped for $stop s, with frames of $((pace / 1000)) ms and up to" \
      "$((longest / 1000)) ms, was not refused ($line)"
  judge_refusal "$(grep -a -n -E -- "$refused_line" "$E2E_LOG" | sed -n "$((refusals + 1))p" | cut -d: -f1)"
  in_stall=$((in_stall + 1))
  [ "$refused_gap" -ge $((stop * 1000 - 500)) ] || e2e_fail "a stop of $stop s judged as a gap of $refused_gap ms"
  [ "$refused_before" -ge $((stop * 500)) ] ||
    e2e_fail "a click made with $stop s of stop to come placed $refused_before ms before the stall's end: not by when it was made"
}

# The first splash: clicked until the main menu comes (the splashes take
# clicks once they have run a little).
click 300 200 '^\[MainMenu\] main menu$' "the first splash"
e2e_wait '^\[Confirm\] menus/confirm/confirmNotSound.lua$'
click 400 372 '^\[Confirm\] yes$' "the no-sound notice's OK"
for ((round = 0; round < rounds; round++)); do
  click_while_stopped
  click 144 246 '^\[Confirm\] menus/confirm/confirmSaveCorrupt.lua$' "Continue on the unreadable save"
  click 496 372 '^\[Confirm\] no$' "the unreadable save's No"
  click 144 462 '^\[Confirm\] menus/confirm/confirmQuit.lua$' "Quit"
  click 496 372 '^\[Confirm\] no$' "Quit's No"
  click 144 354 '^\[OptionsMenu\] options$' "Options"
  click 600 492 '^\[MainMenu\] main menu$' "the options' Back"
  click 144 300 '^\[LoadingMenu\] loading menu$' "Load"
  click 56 48 '^\[MainMenu\] main menu$' "the loading menu's arrow back"
  click 144 408 '^\[GlobalBonusMenu\] bonus menu$' "Gallery"
  click 208 240 '^\[BonusMenu\] menus/bonusmenu/Pim.lua$' "the harbour's gallery"
  click 704 558 '^\[GlobalBonusMenu\] bonus menu$' "the harbour gallery's Back"
  click 704 558 '^\[MainMenu\] main menu$' "the bonus menu's Back"
done
click 144 246 '^\[Confirm\] menus/confirm/confirmSaveCorrupt.lua$' "Continue on the unreadable save"
click 304 372 '^\[MainMenu\] the player is asked: confirmTuto$' "the unreadable save's Yes"
click 496 372 '^\[Logic01010\] enter from $' "the guidance question's No"
e2e_wait '^\[Logic01010\] the clerk waits for an answer$' 300
click 120 180 '^\[Logic01010\] answered 01010_ANS_FIN$' "the clerk's Goodbye"
click 744 534 '^\[InventoryMenu\] the satchel is opened$' "the satchel"
click 592 28 '^\[MainMenu\] main menu$' "the satchel's Main menu"
click 144 192 '^\[Confirm\] menus/confirm/confirmNewGame.lua$' "New game over the game in progress"
click 496 372 '^\[Confirm\] no$' "New game's No"
click 144 462 '^\[Confirm\] menus/confirm/confirmQuit.lua$' "Quit"
click 304 372 '^\[MainMenu\] quit$' "Quit's Yes" last
longest=$(grep -a -o 'longest frame [0-9]*' "$E2E_LOG" | awk '{ if ($3 > m) m = $3 } END { print m + 0 }')
windows=$(grep -a -c 'longest frame' "$E2E_LOG")
pace=$(frames_pace "$(wc -l <"$E2E_LOG")")
echo "clicks $clicks: taken $taken, refused in a real stall $in_stall (of them $rounds made while stopped)," \
  "too soon after a validation $too_soon, lost $lost; busy loops $busy, window $((800 * scale))x$((600 * scale));" \
  "frames at the end ${pace} us; 10-frame windows $windows, longest frame ${longest} us"
[ "$lost" -eq 0 ] || e2e_fail "$lost clicks lost"
e2e_no_faults
stop_busy
e2e_quit_ends
