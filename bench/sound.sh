#!/usr/bin/env bash
# Sound manager speed (bench/SoundBench.cpp): 64 voices of a real recording
# (alsa-utils' Front_Center.wav, 16-bit mono at 48 kHz) playing at once,
# looping, 16 of them in 3D and moving every frame, and one looping music
# stream (alsa-utils' speech files joined and encoded by oggenc, about 10 s of
# Ogg Vorbis), for FRAMES (600) frames of an otherwise empty frame loop, in
# ROUNDS (15) rounds of three modes (short rounds, each mode's frames of one
# round close in time: the null device's pace, and so how much a frame
# refills, drifts with the machine's load): the sound manager; a like-for-like loop
# making the same DirectSound calls with no engine code (the stream decoded by
# the same decoder into the same two-second ring); the manager streaming the
# music alone. Prints each mode's median time per frame of its sound calls
# (wall clock and the thread's processor time), then
#   like-for-like time / engine time (goal at least 0.95: the engine as fast
#     as the raw calls), the median of the per-round ratios with their range
#     by wall clock, and by processor time over all rounds together;
#   the streaming cost: processor time per second of music streamed, scaled
#     to the 1/60 s of music a 60 Hz frame streams, as a share of that frame
#     (goal under 1 %);
#   heap allocations per frame while playing and streaming (goal 0), counted
#     at the program's imports of malloc, calloc and realloc.
# The machine's ALSA null device takes sound faster than real time (about
# three times here), so the stream refills more per frame than at 60 Hz on
# a real device: hence the cost per second of music. Wine's DirectSound mixes
# in threads of its own, not timed here.
# Usage: bash bench/sound.sh [FRAMES [ROUNDS]]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/bench-lib.bash"
dv_fixed_layout "$@"   # every Wine process with one address layout (lib.sh)

frames=${1:-600}
rounds=${2:-15}
speech=/usr/share/sounds/alsa
dv_bench_prepare SoundBench
[ -f "$speech/Front_Center.wav" ] || { echo "no $speech/Front_Center.wav (alsa-utils)" >&2; exit 1; }
cp "$speech/Front_Center.wav" voice.wav
sox "$speech"/Front_*.wav "$speech"/Rear_*.wav music.wav && oggenc -Q -q 5 -o music.ogg music.wav ||
  { echo "could not make the music file" >&2; exit 1; }

out=$(wine "$DV_BUILD/x86_64/bin/SoundBench.exe" voice.wav music.ogg "$frames" "$rounds" 2>&1 | tr -d '\r') ||
  { echo "$out"; exit 1; }
figure() { awk -v n="$1" '$1 == n { for (i = 2; i <= NF; i++) print $i }' <<<"$out"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f to %.3f", lo, hi }'; }
ratios() { paste <(figure "$1") <(figure "$2") | awk '$2 > 0 { printf "%.6f\n", $1 / $2 }'; }  # a round whose processor time rounds to 0 says nothing

printf 'music: %s s of Ogg Vorbis; %d frames x %d rounds\n' "$(soxi -D music.wav)" "$frames" "$rounds"
for mode in engine raw music; do
  printf '%-7s %8.2f us per frame (wall), %8.2f us (processor)\n' "$mode" \
    "$(figure ${mode}_us | median)" "$(figure ${mode}_cpu_us | median)"
done
printf 'like-for-like / engine, wall clock: %.3f (per round %s; goal at least 0.95)\n' \
  "$(ratios raw_us engine_us | median)" "$(ratios raw_us engine_us | range)"
# Wine counts a thread's processor time in steps of about 10 ms, a few steps
# a round: the processor figures are taken over all rounds together.
total() { figure "$1" | awk '{ s += $1 } END { print s }'; }
awk -v r="$(total raw_cpu_us)" -v e="$(total engine_cpu_us)" \
  'BEGIN { if (e > 0) printf "like-for-like / engine, processor, all rounds: %.3f\n", r / e }'
per=$(figure music_cpu_per_audio_s | awk '{ s += $1; n++ } END { print s / n }')
awk -v p="$per" 'BEGIN { ms = p / 60 * 1000; printf "streaming: %.4f s of processor per second of music: %.4f ms per 60 Hz frame, %.3f %% of the frame (goal under 1 %%)\n", p, ms, ms / (1000 / 60) * 100 }'
printf 'heap allocations per frame: %s playing and streaming, %s streaming alone (goal 0)\n' \
  "$(figure engine_allocs | sort -g | tail -1)" "$(figure music_allocs | sort -g | tail -1)"
cd / && rm -rf "$DV_BENCH_DIR"
