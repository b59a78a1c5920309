#!/usr/bin/env bash
# Native fuzzing of the units that read outside input (libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer).
#   scripts/fuzz.sh --build              build every fuzz target
#   scripts/fuzz.sh TARGET [SECONDS]     replay its regression inputs, then
#                                        fuzz it from its seed corpus
#   scripts/fuzz.sh --all [SECONDS]      every target in turn (default 60 s)
#   scripts/fuzz.sh --runs N TARGET      fuzz it for N executions, however long
#                                        that takes (a long campaign)
#   scripts/fuzz.sh --campaign N TARGET WORKERS
#                                        the same shared by WORKERS processes at
#                                        once (N / WORKERS executions each, one
#                                        corpus); prints the total executed
# A crash leaves its input in build/fuzz/artifacts/; keep it as a regression
# case under tests/fuzz/regressions/TARGET/ once it is fixed.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FUZZ_SRC=$DV_ROOT/tests/fuzz
FUZZ_BUILD=$DV_BUILD/fuzz

fuzz_build() {
  dv_install_packages clang libclang-rt-14-dev || return 1
  mkdir -p "$FUZZ_BUILD"
  CC=clang CXX=clang++ cmake -S "$FUZZ_SRC" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$FUZZ_BUILD.configure.log" 2>&1 || { cat "$FUZZ_BUILD.configure.log"; return 1; }
  cmake --build "$FUZZ_BUILD" -j "$DV_JOBS"
}

# Longest input per target. The console's keys and the LZ blocks reach every
# path well within 1 KiB, and longer inputs only repeat them at a fifth of the
# rate; the settings and archive inputs keep libFuzzer's default (4 KiB, or the
# longest seed). A glTF file's faults can need room (values nested thousands
# deep, long buffers): 1 MiB, with a dictionary of its keys.
max_len_of() {
  case $1 in
    fuzz_console|fuzz_lz) echo "-max_len=1024" ;;
    fuzz_gltf) echo "-max_len=1048576 -dict=$FUZZ_SRC/gltf.dict" ;;
    # The seeds are 50 ms recordings: their headers and a few blocks (an Ogg
    # Vorbis file's setup header alone is about 3 KiB).
    fuzz_wav) echo "-max_len=8192" ;;
    fuzz_ogg) echo "-max_len=16384" ;;
  esac
}

# Real files as further seeds, where a package has them: every glTF file of
# assimp-testmodels up to 1 MiB (their .bin files are served from the input
# itself, as the target serves every name).
extra_seeds_of() {
  case $1 in
    fuzz_gltf)
      local dir=$FUZZ_BUILD/real-seeds/$1
      if [ ! -d "$dir" ]; then
        mkdir -p "$dir"
        find /usr/share/assimp/models -type f \( -iname '*.gltf' -o -iname '*.glb' \) -size -1024k 2>/dev/null |
          while read -r f; do cp "$f" "$dir/$(echo "${f#/usr/share/assimp/models/}" | tr '/' '_')"; done
      fi
      echo "$dir" ;;
    # The sound tests' fixtures (alsa-utils' speech recordings, made into
    # every format by sox, ffmpeg and oggenc), cut to 50 ms.
    fuzz_wav|fuzz_ogg)
      local dir=$FUZZ_BUILD/real-seeds/$1 src=/usr/share/sounds/alsa
      if [ ! -d "$dir" ] && [ -f "$src/Front_Center.wav" ]; then
        mkdir -p "$dir"
        local cut=$dir/cut.wav
        sox "$src/Front_Center.wav" "$cut" trim 0.3 0.05 2>/dev/null
        if [ "$1" = fuzz_wav ]; then
          sox "$cut" "$dir/pcm16.wav"
          sox "$cut" -b 8 -e unsigned-integer "$dir/pcm8.wav"
          sox "$cut" -b 24 "$dir/pcm24.wav"
          sox "$cut" -b 32 -e signed-integer "$dir/pcm32.wav"
          sox "$cut" -b 32 -e floating-point "$dir/float32.wav"
          sox -M "$cut" "$cut" -r 22050 "$dir/stereo22k.wav"
          ffmpeg -v error -i "$cut" -c:a adpcm_ima_wav "$dir/ima.wav"
          ffmpeg -v error -i "$cut" -ac 2 -c:a adpcm_ima_wav "$dir/ima-stereo.wav"
          ffmpeg -v error -i "$cut" -c:a adpcm_ms "$dir/msadpcm.wav"
          ffmpeg -v error -i "$cut" -ac 2 -c:a adpcm_ms "$dir/msadpcm-stereo.wav"
        else
          oggenc -Q -q 2 -o "$dir/mono.ogg" "$cut"
          sox -M "$cut" "$cut" "$dir/stereo.wav" && oggenc -Q -q 2 -o "$dir/stereo.ogg" "$dir/stereo.wav"
          rm -f "$dir/stereo.wav"
        fi
        rm -f "$cut"
      fi
      [ -d "$dir" ] && echo "$dir" ;;
  esac
}

# fuzz_run TARGET SECONDS [RUNS]: a run ends at whichever limit comes first.
fuzz_run() {
  local target=$1 seconds=${2:-60} runs=${3:--1}
  local exe=$FUZZ_BUILD/$target
  [ -x "$exe" ] || { echo "no fuzz target $target (build with --build)" >&2; return 1; }
  local regressions=$FUZZ_SRC/regressions/$target seeds=$FUZZ_SRC/corpus/$target
  local work=$FUZZ_BUILD/corpus/$target artifacts=$FUZZ_BUILD/artifacts/
  mkdir -p "$work" "$artifacts"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) regression inputs"
    "$exe" -runs=0 "$regressions"/* 2>&1 | tail -2 || return 1
  fi
  if [ "$runs" -ge 0 ]; then echo "== $target: fuzzing for $runs executions"
  else echo "== $target: fuzzing for $seconds s"; fi
  "$exe" $(max_len_of "$target") -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts$target-" "$work" "$seeds" $(extra_seeds_of "$target") >"$FUZZ_BUILD/$target.log" 2>&1
  local rc=$?
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$FUZZ_BUILD/$target.log"
  if [ $rc -ne 0 ]; then tail -40 "$FUZZ_BUILD/$target.log"; fi
  return $rc
}

# fuzz_campaign TARGET RUNS WORKERS: RUNS executions in all, shared by
# WORKERS processes with seeds of their own and one corpus; each writes
# build/fuzz/TARGET.worker-K.log. Fails when any worker found a fault.
fuzz_campaign() {
  local target=$1 runs=$2 workers=$3 exe=$FUZZ_BUILD/$1 k rc=0 total=0 n pids=()
  [ -x "$exe" ] || { echo "no fuzz target $target (build with --build)" >&2; return 1; }
  local seeds=$FUZZ_SRC/corpus/$target work=$FUZZ_BUILD/corpus/$target artifacts=$FUZZ_BUILD/artifacts/
  mkdir -p "$work" "$artifacts"
  echo "== $target: $runs executions by $workers workers"
  for k in $(seq 1 "$workers"); do
    "$exe" $(max_len_of "$target") -seed="$k" -runs=$(( runs / workers + (k <= runs % workers ? 1 : 0) )) \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts$target-" \
      "$work" "$seeds" $(extra_seeds_of "$target") >"$FUZZ_BUILD/$target.worker-$k.log" 2>&1 &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do wait "${pids[$k]}" || { rc=1; echo "worker $((k + 1)) failed:"; tail -30 "$FUZZ_BUILD/$target.worker-$((k + 1)).log"; }; done
  for k in $(seq 1 "$workers"); do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_BUILD/$target.worker-$k.log")
    total=$((total + ${n:-0}))
  done
  echo "== $target: $total executions, corpus $(ls "$work" | wc -l) inputs, exit $rc"
  return $rc
}

case "${1:-}" in
  --build) fuzz_build ;;
  --all)
    fuzz_build || exit 1
    rc=0
    for src in "$FUZZ_SRC"/fuzz_*.cpp; do
      fuzz_run "$(basename "$src" .cpp)" "${2:-60}" || rc=1
    done
    exit $rc ;;
  --runs) [ $# -eq 3 ] || { sed -n '2,16p' "$0"; exit 2; }
    fuzz_run "$3" 0 "$2" ;;
  --campaign) [ $# -eq 4 ] || { sed -n '2,16p' "$0"; exit 2; }
    fuzz_campaign "$3" "$2" "$4" ;;
  ""|-h|--help) sed -n '2,16p' "$0" ;;
  *) fuzz_run "$1" "${2:-60}" ;;
esac
