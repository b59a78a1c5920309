#!/usr/bin/env bash
# The model viewer playing a generated model with two clips ("swing", 2 s;
# "slide", 1 s; tools/model_gen.py anim-clips): while clip 0 plays, F11
# screenshots taken apart show the model in different places; after Space,
# screenshots taken over more than a second show it in the same place. The
# console's clip, time and speed commands answer with what plays and change
# it, and answer a clip the model lacks or a number they cannot take with a
# line that says so, changing nothing; Space and PageDown pressed while the
# console is open do not reach the viewer; PageDown and PageUp step through
# the clips round the list. A model without clips (here a .x file) is drawn
# as loaded and the commands say so; the animated model loaded again plays
# clip 0. Escape ends it cleanly.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
mkdir "$E2E_DIR/shots"
E2E_CAPTION="Dravnix Model Viewer"
gen=$(cd "$(dirname "$0")/../../tools" && pwd)/model_gen.py
(cd "$E2E_DIR" && python3 "$gen" anim-clips clips.glb && python3 "$gen" grid grid.glb grid.x 200 >/dev/null) ||
  fail "could not write the models"

e2e_start --size 800x600 clips.glb
w=$(e2e_window 60 '^Dravnix Model Viewer$') || fail "no viewer window appeared: $(e2e_log dvError.txt)"
e2e_wait_log dvLog.txt " Loading model: clips.glb " 60 || fail "no load line: $(e2e_log dvError.txt)"
e2e_wait_geometry "$w" "* * 800 600" || fail "no 800x600 window: $(e2e_geometry "$w")"
e2e_focus "$w"

# ---- the picture while playing and while paused ---------------------------------
# shoot: F11, the screenshot moved to shots/N.bmp (e2e_f11); SHOT is that path.
shots=0
shoot() {
  shots=$((shots + 1))
  SHOT=$E2E_DIR/shots/$shots.bmp
  e2e_f11 "$SHOT"
}
# picture SHOT: a digest of the 3D view's pixels, below the lines of text at
# the top (the frame time and the clip's time change from frame to frame).
picture() { convert "$1" -crop 800x460+0+140 +repage rgb:- | md5sum | cut -c1-32; }
# seconds_between SHOT1 SHOT2: from the first file's writing to the second's.
seconds_between() { awk -v a="$(stat -c %.3Y "$1")" -v b="$(stat -c %.3Y "$2")" 'BEGIN { printf "%.3f", b - a }'; }

shoot
first=$SHOT
moved() { shoot; [ "$(picture "$SHOT")" != "$(picture "$first")" ]; }
e2e_until 20 moved ||
  fail "clip 0 playing: the model did not move in $shots screenshots (shots/ kept)"
note "playing: shots/${first##*/} and shots/${SHOT##*/} differ, $(seconds_between "$first" "$SHOT") s apart"

xdotool key space
shoot
first=$SHOT
# Each screenshot is judged as it comes, until one is a second after the first.
held() {
  shoot
  [ "$(picture "$SHOT")" = "$(picture "$first")" ] ||
    fail "paused: shots/${SHOT##*/} differs from shots/${first##*/} (shots/ kept)"
  awk -v s="$(seconds_between "$first" "$SHOT")" 'BEGIN { exit !(s >= 1) }'
}
e2e_until 20 held || fail "paused: no screenshot a second after the first"
note "paused: shots/${first##*/} to shots/${SHOT##*/} the same, $(seconds_between "$first" "$SHOT") s apart"

# ---- the console and the keys -----------------------------------------------------
console() {  # console LINE: opens the console, types the line, closes it
  e2e_focus "$w"
  xdotool key grave; xdotool type --delay 20 "$1"; xdotool key Return grave
}
# answer TEXT [LINES]: waits for a line holding TEXT among the log lines after
# the first LINES; ANSWER is the console's last line then.
answer() {
  local text=$1 from=${2:-$FROM}
  answered() { e2e_log dvLog.txt | tail -n +$((from + 1)) | grep -qF -- "$text"; }
  e2e_until 15 answered || return 1
  ANSWER=$(e2e_log dvLog.txt | tail -n +$((from + 1)) | grep -F -- "$text" | tail -1)
}
# says LINE TEXT: typed into the console, LINE is answered with a line holding TEXT.
says() {
  FROM=$(e2e_log dvLog.txt | wc -l)
  console "$1"
  answer "$2" ||
    fail "\"$1\": no answer holding \"$2\"; the console's last lines: $(e2e_log dvLog.txt | tail -n +$((FROM + 1)))"
}

# Still paused on clip 0. Each line typed, and what the console answers.
cases=(
  "time 0.5|Time 0.500 s of clip 0 (0.000 .. 2.000 s)"
  "clip|Clip 0: swing  0.50 / 2.00 s  (paused)"
  "time 99|Time 2.000 s of clip 0"
  "time -3|Time 0.000 s of clip 0"
  "time abc|time abc: not a number of seconds"
  "time nan|time nan: not a number of seconds"
  "time|Time 0.000 s of clip 0"
  "clip 2|clip 2: no such clip: 0 .. 1, or -1 for the rest pose"
  "clip -2|clip -2: no such clip"
  "clip x|clip x: no such clip"
  "clip 1.5|clip 1.5: no such clip"
  "clip|Clip 0: swing  0.00 / 2.00 s  (paused)"
  "speed|Speed 1"
  "speed inf|speed inf: not a finite number"
  "speed 1e39|speed 1e39: not a finite number"
  "speed 2.5x|speed 2.5x: not a finite number"
  "speed 2.5|Speed 2.5"
  "clip 1|Clip 1: slide  0.00 / 1.00 s  speed 2.5  (paused)"
  "time 0.25|Time 0.250 s of clip 1 (0.000 .. 1.000 s)"
  "clip -1|Rest pose  speed 2.5  (paused)"
  "time 0.3|time 0.3: no clip is playing (the rest pose)"
  "speed 1|Speed 1"
)
for c in "${cases[@]}"; do
  says "${c%%|*}" "${c#*|}"
done
note "${#cases[@]} commands answered as expected"

# Space and PageDown pressed while the console is open are the console's
# (a space typed and taken back, the history scrolled): still the rest pose,
# still paused.
FROM=$(e2e_log dvLog.txt | wc -l)
e2e_focus "$w"
xdotool key grave; xdotool key space BackSpace Next; xdotool type --delay 20 "clip"; xdotool key Return grave
answer "Rest pose" || fail "no answer to clip after Space and PageDown in the console"
[[ $ANSWER == *"Rest pose  (paused)"* ]] ||
  fail "Space or PageDown in the open console reached the viewer: $ANSWER"
note "Space and PageDown in the open console: $ANSWER"

# PageDown from the rest pose starts clip 0, then steps on, round the list;
# PageUp steps back round it. One key per frame at least: each is answered
# before the next.
steps=("Next|Clip 0: swing  0.00 / 2.00 s  (paused)" "Next|Clip 1: slide  0.00 / 1.00 s  (paused)"
  "Next|Clip 0: swing" "Prior|Clip 1: slide")
for s in "${steps[@]}"; do
  e2e_focus "$w"
  xdotool key "${s%%|*}"
  says clip "${s#*|}"
done
note "PageDown / PageUp: $ANSWER"

# Space again: clip 1 plays on, its time moving.
e2e_focus "$w"
xdotool key space
says clip "Clip 1: slide"
[[ $ANSWER != *paused* ]] || fail "Space did not resume: $ANSWER"
says time "Time "
t1=$ANSWER
says time "Time "
[ "$ANSWER" != "$t1" ] || fail "playing, the time did not move: $t1, then $ANSWER"
note "resumed: ${t1#*Time }, then ${ANSWER#*Time }"

# ---- a model without clips, and back -----------------------------------------------
says "load grid.x" "Showing grid.x"
for name in clip time speed; do
  says "$name" "$name: grid.x has no clips to play: it is drawn as loaded"
done
e2e_focus "$w"
xdotool key space Next  # nothing to pause or step: no harm
says "load clips.glb" "Showing clips.glb"
e2e_log dvLog.txt | grep -qF " Destroying model: grid.x" || fail "load clips.glb kept grid.x"
says clip "Clip 0: swing"
[[ $ANSWER != *paused* ]] || fail "the model loaded again starts paused: $ANSWER"
note "grid.x drawn as loaded; clips.glb again: $ANSWER"

e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 15 || fail "the viewer did not end after Escape"
e2e_clean_exit
[ -z "$(e2e_log dvError.txt)" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
