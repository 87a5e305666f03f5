# shellcheck shell=bash
# Helpers for driving quillmere as a person would, on a virtual X display: start it, find its window,
# click, type, take screenshots, ask it to close. Source this file from a test script that runs under
# xvfb-run (see quillmere_desktop_test.sh); every helper fails the test with a message on error.
#
#   desktop_start PROGRAM [ARGS...]    starts the program (SDL on X11); sets DESKTOP_PID
#   desktop_window NAME                waits for a visible window titled NAME; prints its id
#   desktop_click WINDOW X Y [BUTTON]  clicks at window coordinates (left button by default)
#   desktop_type WINDOW TEXT           gives the window the keyboard and types the text
#   desktop_key WINDOW KEYS...         presses key combinations (xdotool names: "alt+Return")
#   desktop_screenshot WINDOW FILE     writes the window's pixels to a PNG
#   desktop_pixel FILE X Y             prints the pixel as "R,G,B"
#   desktop_close WINDOW               asks the window to close, as a close button does
#   desktop_wait [SECONDS]             waits for the program to end; sets DESKTOP_STATUS to its exit status
#                                      (not from a subshell: only this shell can wait for the program)
#   desktop_lose_display NAME ERRFILE  ends the virtual display's X server under the running program and
#                                      checks that the program ends as it should then (see below)
#   desktop_fail TEXT                  ends the test with the text, the tails of DESKTOP_REPORT's files and,
#                                      outside a subshell, the exit status of a program that has ended

DESKTOP_CLOSER=${DESKTOP_CLOSER:-}
DESKTOP_PID=
DESKTOP_STATUS=

# DESKTOP_REPORT: files whose last lines a failure shows (the program's output, its log), space-separated.
DESKTOP_REPORT=${DESKTOP_REPORT:-}

desktop_fail() {
  echo "FAIL: $*" >&2
  # A program that has ended says how, when this is the shell that started it (not a subshell).
  local status=0
  if [[ -n "$DESKTOP_PID" && $BASHPID == "$$" ]] && ! kill -0 "$DESKTOP_PID" 2>/dev/null; then
    wait "$DESKTOP_PID" 2>/dev/null || status=$?
    echo "--- the program ended with status $status" >&2
  fi
  local file
  for file in $DESKTOP_REPORT; do
    [[ -f $file ]] && { echo "--- last lines of $file:" >&2; tail -n 20 "$file" >&2; }
  done
  exit 1
}

desktop_start() {
  SDL_VIDEODRIVER=x11 "$@" &
  DESKTOP_PID=$!
}

desktop_window() {
  local name=$1 id
  for _ in $(seq 1 150); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$DESKTOP_PID" 2>/dev/null || desktop_fail "the program ended before its window appeared"
    sleep 0.2
  done
  desktop_fail "no window named $name"
}

desktop_click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}" || desktop_fail "click at $2,$3"
}

desktop_type() {
  # Without a window manager the pointer decides the focus; the window is given it explicitly.
  xdotool windowfocus "$1" && xdotool type --delay 40 "$2" || desktop_fail "typing $2"
}

desktop_key() {
  local window=$1
  shift
  xdotool windowfocus "$window" && xdotool key --delay 40 "$@" || desktop_fail "keys $*"
}

desktop_screenshot() {
  import -window "$1" "$2" || desktop_fail "screenshot of $1"
}

desktop_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# desktop_wait_for_pixel WINDOW SHOT X Y R,G,B WHAT: takes screenshots of the window into SHOT for up to ten
# seconds (the machine may be loaded) until the pixel at X Y has the colour; else fails with WHAT.
desktop_wait_for_pixel() {
  local pixel=
  for _ in $(seq 1 40); do
    desktop_screenshot "$1" "$2"
    pixel=$(desktop_pixel "$2" "$3" "$4")
    [[ "$pixel" == "$5" ]] && return 0
    sleep 0.25
  done
  desktop_fail "$6: $pixel at $3,$4"
}

desktop_close() {
  [[ -n "$DESKTOP_CLOSER" ]] || desktop_fail "DESKTOP_CLOSER names no program"
  "$DESKTOP_CLOSER" "$1" || desktop_fail "close request to $1"
}

desktop_wait() {
  local seconds=${1:-30}
  for _ in $(seq 1 $((seconds * 10))); do
    if ! kill -0 "$DESKTOP_PID" 2>/dev/null; then
      DESKTOP_STATUS=0
      wait "$DESKTOP_PID" || DESKTOP_STATUS=$?
      DESKTOP_PID=
      return 0
    fi
    sleep 0.1
  done
  kill "$DESKTOP_PID" 2>/dev/null || true
  DESKTOP_PID=
  desktop_fail "the program did not end within $seconds s"
}

# desktop_lose_display NAME ERRFILE: ends the X server of the virtual display (xvfb-run-free's, from
# XVFB_SERVER_PID) under the running program NAME, whose standard error goes to ERRFILE. The program must end
# by itself (within a generous 30 s, not a measure of speed) with status 1, say on standard error that the
# display was lost, and leave no sanitizer's report.
desktop_lose_display() {
  local name=$1 errors=$2
  [[ -n "${XVFB_SERVER_PID:-}" ]] || desktop_fail "no X server to end: run under xvfb-run-free"
  kill -TERM "$XVFB_SERVER_PID" || desktop_fail "the X server cannot be ended"
  desktop_wait 30
  [[ "$DESKTOP_STATUS" == 1 ]] || desktop_fail "with its display lost, $name ended with status $DESKTOP_STATUS"
  grep -qxF "$name: The display was lost (the connection to the X server \"$DISPLAY\" broke); the program ends." \
    "$errors" || desktop_fail "$name did not say on standard error that the display was lost"
  if grep -E "ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer|runtime error: " "$errors" >&2; then
    desktop_fail "a sanitizer reported on $name's way out"
  fi
}
