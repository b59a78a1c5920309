# Helpers for the end-to-end tests: each test starts the real program in a
# fresh working directory on the harness's virtual display, drives it with
# xdotool like a person would, and judges its window, its screen and its logs.
# Needs DISPLAY and WINEPREFIX from scripts/test.sh.

E2E_EXE=$1
E2E_NAME=$(basename "${BASH_SOURCE[1]}" .sh)
E2E_DIR=$(mktemp -d "${DV_TEST_RUN_DIR:-/tmp}/e2e-$E2E_NAME.XXXXXX")
E2E_PID=
E2E_WAITER=
E2E_CAPTION="IS THE POINTER ALIVE?"

fail() {
  echo "FAIL: $*" >&2
  e2e_show_crash
  echo "(working directory kept: $E2E_DIR)" >&2
  e2e_kill; exit 1
}
note() { echo "-- $*"; }

e2e_kill() {
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null; wait "$E2E_PID" 2>/dev/null
  fi
  E2E_PID=
  e2e_stop_waiter
}
e2e_stop_waiter() {
  [ -n "$E2E_WAITER" ] && kill "$E2E_WAITER" 2>/dev/null
  E2E_WAITER=
}
trap e2e_kill EXIT

# e2e_settings "Width 800" "Height 600" ...  writes Settings.ini
e2e_settings() {
  { echo "[Global]"; printf '%s\n' "$@"; } >"$E2E_DIR/Settings.ini"
}

# e2e_use_model_viewer: the model viewer sample runs instead of the program,
# as a user builds it (scripts/test.sh builds every sample out of tree
# against the staged install), from a folder of its own with the exit-code
# waiter beside it (see e2e_start).
e2e_use_model_viewer() {
  local build sample
  build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
  sample=$build/x86_64/samples/ModelViewer
  [ -f "$sample/ModelViewer.exe" ] ||
    fail "no $sample/ModelViewer.exe (scripts/test.sh builds it against the staged install)"
  mkdir -p "$E2E_DIR/bin"
  cp "$sample/ModelViewer.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/bin/" ||
    fail "could not copy the viewer"
  E2E_EXE=$E2E_DIR/bin/ModelViewer.exe
}

# e2e_use_sample NAME: like e2e_use_model_viewer, for samples/NAME.
e2e_use_sample() {
  local build sample
  build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
  sample=$build/x86_64/samples/$1
  [ -f "$sample/$1.exe" ] || fail "no $sample/$1.exe (scripts/test.sh builds it against the staged install)"
  mkdir -p "$E2E_DIR/bin"
  cp "$sample/$1.exe" "$sample/zlib1.dll" "$(dirname "$E2E_EXE")/ProcessProbe.exe" "$E2E_DIR/bin/" ||
    fail "could not copy $1"
  E2E_EXE=$E2E_DIR/bin/$1.exe
}

# e2e_shots --shot FILE OUT.png [OPTION...] [--shot ...]: the model viewer's
# pictures (see e2e_use_model_viewer), every one drawn in one start of the
# viewer (its start takes seconds, a picture milliseconds). OUT.png is in the
# working directory; a FILE given by an absolute path goes to the viewer as
# Z:FILE. Fails unless the viewer ends with 0 and wrote every picture.
e2e_shots() {
  local args=() outs=() out file
  while [ $# -gt 0 ]; do
    if [ "$1" = --shot ] && [ $# -ge 3 ]; then
      file=$2; [ "${file#/}" != "$file" ] && file="Z:$file"
      args+=(--shot "$file" "$3"); outs+=("$3"); shift 3
    else
      args+=("$1"); shift
    fi
  done
  for out in "${outs[@]}"; do rm -f "$E2E_DIR/$out"; done
  e2e_start "${args[@]}"
  e2e_wait_exit 180 || fail "--shot did not end (${#outs[@]} pictures)"
  e2e_no_crash
  [ "$E2E_RC" = 0 ] || fail "--shot: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
  for out in "${outs[@]}"; do
    [ -f "$E2E_DIR/$out" ] || fail "--shot ended with 0 but wrote no $out"
  done
}

# e2e_start [ARGUMENT...]: starts the program with these arguments.
e2e_start() {
  (cd "$E2E_DIR" && exec wine "$E2E_EXE" "$@" >"$E2E_DIR/stdout.txt" 2>"$E2E_DIR/stderr.txt") &
  E2E_PID=$!
  # A second Windows process that waits for the program and writes its own
  # exit code (see e2e_wait_exit).
  e2e_stop_waiter
  rm -f "$E2E_DIR/exitcode.txt"
  local probe; probe=$(dirname "$E2E_EXE")/ProcessProbe.exe
  if [ -f "$probe" ]; then
    (cd "$E2E_DIR" && exec wine "$probe" --wait "$(basename "$E2E_EXE")" "Z:$E2E_DIR/exitcode.txt" \
      >/dev/null 2>&1) &
    E2E_WAITER=$!
  fi
}

# e2e_window [SECONDS] [TITLE]: waits for a window whose title matches the
# pattern TITLE (the main window by default), prints its id; fails at once
# when the program has ended.
e2e_window() {
  local limit=${1:-30} title=${2:-"^IS THE POINTER ALIVE\\?\$"} i w
  for i in $(seq 1 $((limit * 5))); do
    w=$(xdotool search --name "$title" 2>/dev/null | head -1)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    kill -0 "$E2E_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# e2e_wait_exit SECONDS: waits for the program to end, sets E2E_RC.
# A Unix status of 137 (SIGKILL) after the program ended on its own is Wine's
# server: it kills the Unix process of a program whose threads have all ended
# but which is slow to exit (on a busy machine). The program's own exit code
# then comes from the waiter that e2e_start started.
e2e_wait_exit() {
  local limit=$1 i
  for i in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      wait "$E2E_PID"; E2E_RC=$?; E2E_PID=
      if [ "$E2E_RC" = 137 ] && [ -n "$E2E_WAITER" ]; then
        for i in $(seq 1 100); do
          [ -s "$E2E_DIR/exitcode.txt" ] && break
          kill -0 "$E2E_WAITER" 2>/dev/null || break
          sleep 0.1
        done
        if e2e_log exitcode.txt | grep -q '^exitcode=[0-9]*$'; then
          E2E_RC=$(e2e_log exitcode.txt | sed -n 's/^exitcode=//p')
          note "Wine's server killed the ended program's Unix process; its own exit code: $E2E_RC"
        fi
      fi
      e2e_stop_waiter
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# e2e_wait_log FILE TEXT SECONDS: waits until the log file holds the text.
e2e_wait_log() {
  local file=$E2E_DIR/$1 text=$2 limit=${3:-20} i
  for i in $(seq 1 $((limit * 5))); do
    [ -f "$file" ] && grep -qF -- "$text" "$file" && return 0
    sleep 0.2
  done
  return 1
}

e2e_focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# Client-area geometry of a window: "X Y W H".
e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width:/ {w=$NF} /^  Height:/ {h=$NF} END {print x, y, w, h}'
}

# e2e_ready [SECONDS]: waits until start-up has ended: the label font is the
# last thing the program creates before its frame loop.
e2e_ready() { e2e_wait_log dvLog.txt " Creating font: font" "${1:-60}"; }

# e2e_until SECONDS COMMAND...: runs the command every 0.2 s until it succeeds;
# false after SECONDS (by the clock, however long each try takes), or as soon
# as the program has ended without it.
e2e_until() {
  local end=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000)); shift  # microseconds
  while [ "${EPOCHREALTIME/[.,]/}" -lt "$end" ]; do
    "$@" && return 0
    [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null && { "$@"; return; }
    sleep 0.2
  done
  return 1
}

# e2e_geometry_is WINDOW PATTERN: the window is shown and its client geometry
# ("X Y W H") matches the pattern, for example "0 0 1280 1024" or "* * 800 600".
e2e_geometry_is() {
  xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable" &&
    [[ $(e2e_geometry "$1" 2>/dev/null) == $2 ]]
}

# e2e_wait_geometry WINDOW PATTERN [SECONDS]: waits until the window is shown
# with a client geometry that matches the pattern.
e2e_wait_geometry() { e2e_until "${3:-15}" e2e_geometry_is "$1" "$2"; }

e2e_log() { { tr -d '\r' <"$E2E_DIR/$1"; } 2>/dev/null; }

# A capture of the whole display. Now and then a capture comes back all black
# under Xvfb; every screen the program shows has something lit (the label at
# least), so an all-black capture is taken again.
e2e_screenshot() {
  local i
  for i in 1 2 3 4 5; do
    import -window root "$E2E_DIR/$1" 2>/dev/null
    [ "$(convert "$E2E_DIR/$1" -format '%[fx:maxima]' info: 2>/dev/null)" != 0 ] && return 0
    sleep 0.3
  done
}

# e2e_bmp_complete FILE: the file is as long as its BMP header says (bfSize,
# the little-endian word at offset 2), so the writer has finished with it.
e2e_bmp_complete() {
  local declared
  declared=$(od -An -tu4 -j2 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$declared" ] && [ "$declared" = "$(stat -c %s "$1" 2>/dev/null)" ]
}

# e2e_f11 DEST: F11 to the focused window, then waits for the screenshot it
# writes into the working directory (PREFIX_YYYYMMDD_HHMMSS[_N].bmp) to be
# complete and moves it to DEST: moved away, no two screenshots share a name
# and the next F11's is the only one there.
e2e_f11() {
  local new=()
  xdotool key F11
  e2e_f11_written() {
    new=("$E2E_DIR"/*_[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]_[0-9][0-9][0-9][0-9][0-9][0-9]*.bmp)
    [ -f "${new[0]}" ] && e2e_bmp_complete "${new[0]}"
  }
  e2e_until 15 e2e_f11_written || fail "no complete screenshot after F11"
  mv "${new[0]}" "$1" || fail "could not move ${new[0]} to $1"
}

E2E_CRASH_PATTERN='Unhandled (page fault|exception)|wine: .*exception|^Backtrace:'

# e2e_show_crash: if the program crashed, prints what Wine said on its stderr
# from the fault on and the debugger's report (the fault, the registers and
# the backtrace, written to crash-backtrace.txt in its working directory).
e2e_show_crash() {
  local err=$E2E_DIR/stderr.txt report=$E2E_DIR/crash-backtrace.txt
  grep -qiE "$E2E_CRASH_PATTERN" "$err" 2>/dev/null || [ -s "$report" ] || return 0
  echo "---- the program crashed; its stderr from the fault on:" >&2
  awk -v p="$E2E_CRASH_PATTERN" 'tolower($0) ~ tolower(p) {on = 1} on' "$err" 2>/dev/null | head -40 >&2
  if [ -s "$report" ]; then
    echo "---- the debugger's report:" >&2
    tr -d '\r' <"$report" | head -80 >&2
  fi
  echo "----" >&2
}

# e2e_no_crash: fails if Wine reported a fault of the program.
e2e_no_crash() {
  if grep -qiE "$E2E_CRASH_PATTERN" "$E2E_DIR/stderr.txt" 2>/dev/null || [ -s "$E2E_DIR/crash-backtrace.txt" ]; then
    fail "the program crashed: $(cat "$E2E_DIR/stderr.txt" "$E2E_DIR/crash-backtrace.txt" 2>/dev/null | grep -iE 'unhandled|exception' | head -3)"
  fi
}

# e2e_rc_text: the exit code as a failure message. 137 is a SIGKILL: Wine's
# server kills the process of a program whose last thread has ended but whose
# Unix side has not exited within a second (on a very busy machine), and the
# program's own exit code is then lost.
e2e_rc_text() {
  if [ "$E2E_RC" = 137 ]; then
    echo "exit code 137 (SIGKILL; the log ends with: $(e2e_log dvLog.txt | tail -1))"
  else
    echo "exit code $E2E_RC"
  fi
}

# e2e_clean_exit: exit code 0, no crash, and (if the log could be written)
# every engine member shut down with nothing left undestroyed.
e2e_clean_exit() {
  [ "$E2E_RC" = 0 ] || fail "$(e2e_rc_text)"
  e2e_no_crash
  [ -f "$E2E_DIR/dvLog.txt" ] || return 0
  e2e_log dvLog.txt | grep -q "Shutting down dvCD3D" || fail "did not shut down"
  ! { e2e_log dvLog.txt; e2e_log dvError.txt; } | grep -q "Found not destroyed" || fail "records left undestroyed"
}

# e2e_count_colour SHOT X Y W H COLOUR: pixels near COLOUR in the screen rectangle.
e2e_count_colour() {
  convert "$E2E_DIR/$1" -crop "$4x$5+$2+$3" +repage -fuzz 25% -fill white -opaque "$6" \
    -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
