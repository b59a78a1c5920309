# Shared by scripts/run.sh and scripts/test.sh: installs what is missing,
# builds both Windows targets, and starts and stops the private Wine and X
# environment. Source it; do not run it.

DV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DV_BUILD=${DV_BUILD_DIR:-$DV_ROOT/build}
DV_JOBS=${DV_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The pages of docs/ that go with the engine: the API reference includes
# them (scripts/docs.sh) and the SDK zips carry them (scripts/package.sh).
DV_DOC_PAGES=(getting-started scene models world plug-ins frame-loop shipping game)

DV_PACKAGES=(
  cmake make
  g++
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools
  wine wine64
  xvfb xauth xdotool x11-utils
  libz-mingw-w64 libz-mingw-w64-dev
  imagemagick
  unzip
  googletest
  clang libclang-rt-14-dev
  zlib1g-dev python3
  doxygen
  libtinygltf-dev nlohmann-json3-dev
  assimp-testmodels
  nodejs npm  # the glTF Validator (npm's gltf-validator, pinned, into build/node/)
  libstb-dev  # stb_vorbis.h, the Ogg Vorbis decoder behind the sound manager
  sox vorbis-tools python3-numpy  # sound fixtures, outside decodings, tools/audio_match.py
  alsa-utils ffmpeg  # real recordings (/usr/share/sounds/alsa), the ADPCM and video fixtures, ffprobe
  chromium    # the outside renderer's browser (npm's three and playwright-core, pinned, into build/node/renderer/)
)

dv_say() { echo "== $*"; }

# dv_fixed_layout "$@": runs the calling script again, from the start, with
# the kernel's address randomisation off for it and for everything it starts
# (setarch -R), unless it is off already. Every script that starts Wine calls
# it first thing, so that every Wine process, and every process Wine starts
# in turn (the personality is inherited), gets the same layout.
#
# Why: Debian's Wine comes without its preloader, the small program that
# reserves the addresses every Windows process needs before anything else is
# mapped. Its loader (/usr/lib/wine/wine64) is linked at 0x7d000000, and the
# kernel starts the loader's C heap anywhere in the gigabyte above it. When
# the heap lands on 0x7ffe0000, the page where Wine maps the shared user
# data, Wine ends the process with exit code 1 a few milliseconds after its
# start, before the program has run a line, and says why only when its error
# messages are on ("failed to map the shared user data"). That happened in
# 18 of 100,000 starts (tools/wine_starts.sh), so now and then a test ended
# at once with nothing printed. With randomisation off the heap starts right
# after the loader, 48 MB below that page: none of 100,000 starts failed.
dv_fixed_layout() {
  local personality
  personality=$(cat /proc/self/personality 2>/dev/null) || return 0
  (( 0x$personality & 0x0040000 )) && return 0   # ADDR_NO_RANDOMIZE
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R "$BASH" "$0" "$@"
  fi
  echo "Address randomisation cannot be turned off here (setarch -R):" \
    "about one Wine start in 5,600 may fail at once with exit code 1" >&2
}

# True when an installed package provides the (virtual) package $1: a
# machine whose nodejs comes with npm built in (and conflicts with Debian's
# npm) must not have apt swap its nodejs for Debian's to install npm.
dv_provided() {
  dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null | sed -n 's/^install ok installed|//p' |
    tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -x "$1" >/dev/null  # not -q: under pipefail an early exit fails the pipe
}

dv_install_packages() {
  local missing=() p
  for p in "${DV_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
      || dv_provided "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root so that they can be installed)" >&2
    return 1
  fi
  dv_say "installing: ${missing[*]}"
  apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null || return 1
}

# dv_build ARCH [TARGET...]  ARCH is x86_64 or i686. Tests are built for
# x86_64 only: the 32-bit program is compiled to keep its layout checked, but
# it cannot run on these machines.
dv_build() {
  local arch=$1; shift
  local dir=$DV_BUILD/$arch tests=OFF werror=OFF
  mkdir -p "$DV_BUILD"
  [ "$arch" = x86_64 ] && tests=${DV_BUILD_TESTS:-ON}
  [ "${CI:-}" = true ] && werror=ON
  [ -n "${DV_WERROR:-}" ] && werror=$DV_WERROR
  cmake -S "$DV_ROOT" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$DV_ROOT/cmake/toolchain-$arch-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDV_WERROR=$werror -DDV_BUILD_TESTS=$tests \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$DV_JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$DV_JOBS"
  fi
}

# dv_stage_sdk ARCH: installs the engine of build/ARCH (built before) into
# build/ARCH/sdk as `cmake --install` lays it out for a user, and compiles
# every installed header in one unit with nothing but that folder on the
# include path: a public header that needs a header left out fails here.
dv_stage_sdk() {
  local arch=$1 dir=$DV_BUILD/$1 cxx=$1-w64-mingw32-g++-posix h
  rm -rf "$dir/sdk"
  cmake --install "$dir" --prefix "$dir/sdk" >"$dir/sdk-install.log" 2>&1 ||
    { cat "$dir/sdk-install.log"; return 1; }
  for h in "$dir/sdk/include/dravnix"/*.h; do printf '#include "%s"\n' "$(basename "$h")"; done |
    "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      -I"$dir/sdk/include/dravnix" -x c++ - ||
    { echo "The installed headers of $arch do not compile on their own" >&2; return 1; }
}

# dv_build_samples ARCH: builds every samples/*/ project out of tree into
# build/ARCH/samples/NAME, finding the engine only as the package staged by
# dv_stage_sdk. With CI=true warnings are errors here too.
dv_build_samples() {
  local list
  for list in "$DV_ROOT"/samples/*/CMakeLists.txt; do
    [ -f "$list" ] || continue
    dv_build_sample "$1" "$(basename "$(dirname "$list")")" || return 1
  done
}

# dv_build_sample ARCH NAME: builds samples/NAME alone, as dv_build_samples
# does, into build/ARCH/samples/NAME.
dv_build_sample() {
  local arch=$1 name=$2 dir=$DV_BUILD/$1 flags=
  [ "${CI:-}" = true ] && flags="-Wall -Wextra -Werror"
  { cmake -S "$DV_ROOT/samples/$name" -B "$dir/samples/$name" \
      -DCMAKE_TOOLCHAIN_FILE="$DV_ROOT/cmake/toolchain-$arch-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$dir/sdk" -DCMAKE_CXX_FLAGS="$flags" &&
    cmake --build "$dir/samples/$name" -j "$DV_JOBS"; } >"$dir/samples-$name.log" 2>&1 ||
    { cat "$dir/samples-$name.log"; echo "Sample $name did not build for $arch" >&2; return 1; }
}

# dv_stamp_lines FILE: copies standard input to FILE with each line's time
# (the clock's, to the millisecond) in front, and to standard output, where CTest's
# "Start" and result lines get the same time.
dv_stamp_lines() {
  local line now
  while IFS= read -r line; do
    now=${EPOCHREALTIME/[.,]/}
    printf -v now '%(%H:%M:%S)T.%03d' "${now:0:-6}" "$((10#${now: -6} / 1000))"
    printf '%s %s\n' "$now" "$line" >>"$1"
    if [[ $line =~ ^\ *Start\ +[0-9]+: || $line =~ ^\ *[0-9]+/[0-9]+\ Test\ +# ]]; then
      printf '[%s] %s\n' "$now" "$line"
    else
      printf '%s\n' "$line"
    fi
  done
}

DV_XVFB_PID=
DV_ENV_STARTED=

# Starts a private HOME (ALSA's default PCM is the null device, so DirectSound
# works without sound hardware), a Wine prefix inside the build folder with a
# persistent wineserver, and, unless USE_DISPLAY is given, a private Xvfb.
dv_start_env() {
  local arch_dir=$DV_BUILD/x86_64 use_display=${1:-}
  export WINEPREFIX=$arch_dir/wineprefix
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono/Gecko installs. The debugger stays on: see dv_crash_backtraces.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export HOME=$arch_dir/home
  export DV_TEST_RUN_DIR=$arch_dir/testrun
  mkdir -p "$HOME" "$DV_TEST_RUN_DIR"
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"

  if [ -z "$use_display" ]; then
    dv_start_xvfb || return 1
  fi
  DV_ENV_STARTED=1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    dv_say "making the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
  fi
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true   # wait until the server answers
  dv_crash_backtraces
  dv_set_wine_managed
}

# A crashing program gets Wine's debugger without its dialog (nothing hangs
# on a dialog). The debugger, a console program, would print into a console
# window of its own, so it writes the fault, the registers and the backtrace
# to crash-backtrace.txt in the crashed program's working directory instead;
# scripts/wine-run.sh and the e2e tests show that file on stderr. Set on every
# start (a prefix made before keeps working).
dv_crash_backtraces() {
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || echo "Could not turn off Wine's crash dialog" >&2
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
    /d 'cmd /c C:\windows\system32\winedbg.exe --auto %ld %ld >>crash-backtrace.txt 2>&1' /f \
    >/dev/null 2>&1 || echo "Could not set up Wine's debugger" >&2
}

# The private Xvfb has no window manager: Wine's X11 driver waits about 2 s
# for one's answer whenever a window it manages (the splash) is hidden or
# destroyed, a wait no desktop user sees. With DV_WINE_UNMANAGED=1 (the run
# script and the benchmarks) Wine manages no window on the private display
# (Managed = "N"). The tests keep Wine's default: unmanaged, the X window is
# the whole Win32 window with the frame Wine draws itself (806x625 for an
# 800x600 client area), not the client area their geometry checks read.
#
# The unit test programs (test_*.exe) and the end-to-end helper programs that
# crash or flood (CrashAfterInit, OverflowInPresent, MessageFlood) are
# unmanaged on the private display whatever DV_WINE_UNMANAGED says, through
# Wine's per-program settings (AppDefaults): none of their tests reads the X
# window's geometry, and each of their windows hidden or destroyed cost the
# 2 s wait. Measured on one build: unit tests alone, four at a time, 94 s
# managed and 46 s unmanaged; e2e_crash_trace 94.7 s and 56.2 s; all passing
# both ways.
dv_set_wine_managed() {
  local key='HKCU\Software\Wine\X11 Driver'
  if [ "${DV_WINE_UNMANAGED:-}" = 1 ] && [ -n "$DV_XVFB_PID" ]; then
    wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1
  else
    wine reg delete "$key" /v Managed /f >/dev/null 2>&1
  fi
  local exe reg
  if [ -n "$DV_XVFB_PID" ] && compgen -G "$DV_BUILD/x86_64/bin/test_*.exe" >/dev/null; then
    reg=$(mktemp "${TMPDIR:-/tmp}/unmanaged.XXXXXX")
    { printf 'REGEDIT4\n\n'
      for exe in "$DV_BUILD"/x86_64/bin/test_*.exe CrashAfterInit.exe OverflowInPresent.exe MessageFlood.exe; do
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\X11 Driver]\n"Managed"="N"\n\n' \
          "$(basename "$exe")"
      done; } >"$reg"
    wine regedit /S "Z:$reg" >/dev/null 2>&1 || echo "Could not set the unit tests' programs unmanaged" >&2
    rm -f "$reg"
  fi
  return 0
}

# dv_hold_desktop HOLDER.exe: starts tests/e2e/programs/DesktopHolder (built
# into build/x86_64/bin) with every standard stream on /dev/null and waits
# until Wine's desktop window exists; it stays until dv_stop_env ends the
# server. Under Wine the first process that needs the desktop starts
# `explorer.exe /desktop` with that process's standard error, and the server
# closes the desktop (ending that explorer) one second after the last process
# on it has ended. Without the holder, a test started explorer whenever the
# desktop had closed (seven times in one unit-only run), explorer held the
# test's stderr pipe, and CTest counted the test as running until the
# desktop next closed: up to minutes later, at the end of the unit tests'
# phase of a full run. With it there is one desktop and one explorer, whose
# streams lead nowhere, from before the first test to after the last.
DV_HOLDER_PID=
dv_hold_desktop() {
  local exe=$1 ready i
  ready=$(mktemp -u "${DV_TEST_RUN_DIR:-/tmp}/desktop-holder.XXXXXX")
  [ -f "$exe" ] || { echo "No desktop holder at $exe" >&2; return 1; }
  (cd / && exec wine "$exe" "Z:$ready" </dev/null >/dev/null 2>&1) &
  DV_HOLDER_PID=$!
  for i in $(seq 1 600); do
    if [ -s "$ready" ]; then rm -f "$ready"; return 0; fi
    kill -0 "$DV_HOLDER_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "The desktop holder did not take the desktop" >&2
  return 1
}

# The display is ours once its lock file names our Xvfb: two runs that start
# at once pick the same free number, and the socket of the one that won
# appears while the other's Xvfb is still finding the lock taken (measured:
# three runs started together all ran on one display, each believing it its
# own).
dv_start_xvfb() {
  local n
  for n in $(seq 91 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    DV_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      if [ -e "/tmp/.X11-unix/X$n" ] &&
         [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$DV_XVFB_PID" ]; then
        export DISPLAY=":$n"; return 0
      fi
      kill -0 "$DV_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$DV_XVFB_PID" 2>/dev/null; wait "$DV_XVFB_PID" 2>/dev/null
    DV_XVFB_PID=
  done
  echo "Could not start Xvfb on a free display" >&2
  return 1
}

# Stops exactly what dv_start_env (and dv_hold_desktop) started: the
# wineserver of our own prefix (and with it every Wine process of that prefix,
# the desktop holder included) and our Xvfb, by pid.
dv_stop_env() {
  [ -n "$DV_ENV_STARTED" ] || return 0
  DV_ENV_STARTED=
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$DV_HOLDER_PID" ]; then
    wait "$DV_HOLDER_PID" 2>/dev/null || true
    DV_HOLDER_PID=
  fi
  if [ -n "$DV_XVFB_PID" ]; then
    kill "$DV_XVFB_PID" 2>/dev/null || true
    wait "$DV_XVFB_PID" 2>/dev/null || true
    DV_XVFB_PID=
  fi
}
