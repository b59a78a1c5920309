# Hearing what a program plays: source this file, then run the program with
# HOME set to a folder whose .asoundrc makes ALSA's default device a `plug`
# (conversion to 16-bit stereo at 48 kHz) in front of a `file` plugin, which
# writes every sample played, raw, into a file and sends it on to the null
# device. Wine's DirectSound mixes into ALSA's default device, so the file
# holds exactly what the program played, a second or so of silence around it.
# Judge the capture with tools/audio_match.py against an outside decoding of
# the same sound (sox, oggdec), brought to 48 kHz stereo 16-bit by sox.
#
#   sound_capture_home DIR CAPTURE.raw   writes DIR/.asoundrc (DIR made if missing)
#   sound_capture_run CAPTURE.raw CMD... runs CMD with HOME a fresh capture home
#                                        (beside CAPTURE.raw) and returns its status
#   sound_reference IN OUT.wav [SOX-EFFECT...]
#                                        decodes IN (anything sox reads; .ogg
#                                        through oggdec) to 48 kHz stereo 16-bit
#   sound_match CAPTURE.raw REF.wav [CHECK...]  tools/audio_match.py with numpy
#
# The other settings of the environment (WINEPREFIX, DISPLAY) are left as they
# are: the Wine prefix does not keep the user's HOME, the program's own process
# reads the .asoundrc when it opens the device.

SOUND_CAPTURE_RATE=48000
SOUND_CAPTURE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

sound_capture_home() {
  local dir=$1 file=$2
  mkdir -p "$dir" || return 1
  cat >"$dir/.asoundrc" <<EOF
pcm.!default { type plug slave { pcm "dvcapture" format S16_LE rate $SOUND_CAPTURE_RATE channels 2 } }
pcm.dvcapture { type file slave.pcm "null" file "$file" format "raw" }
EOF
}

sound_capture_run() {
  local file=$1; shift
  local home; home=$(mktemp -d "$(dirname "$file")/capture-home.XXXXXX") || return 1
  rm -f "$file"
  sound_capture_home "$home" "$file" || return 1
  HOME=$home "$@"
}

# The Python that has numpy: Debian's own (python3-numpy) when the first
# python3 on PATH is another one.
sound_python() {
  local p
  for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c 'import numpy' 2>/dev/null; then echo "$p"; return 0; fi
  done
  echo "no python3 with numpy (install python3-numpy)" >&2
  return 1
}

sound_reference() {
  local in=$1 out=$2; shift 2
  case $in in
    *.ogg|*.OGG)
      local tmp=${out%.wav}.oggdec.wav
      oggdec -Q -o "$tmp" "$in" || return 1
      sox "$tmp" -b 16 -e signed-integer "$out" "$@" rate -v $SOUND_CAPTURE_RATE channels 2 || return 1
      rm -f "$tmp" ;;
    *) sox "$in" -b 16 -e signed-integer "$out" "$@" rate -v $SOUND_CAPTURE_RATE channels 2 || return 1 ;;
  esac
}

sound_match() {
  local py; py=$(sound_python) || return 1
  "$py" "$SOUND_CAPTURE_ROOT/tools/audio_match.py" --rate $SOUND_CAPTURE_RATE "$@"
}
