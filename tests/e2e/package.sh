#!/usr/bin/env bash
# The release zips, packed from the programs this run built: each holds one
# folder with the program, zlib1.dll, Settings.ini and README.txt, named with
# the version of the program's version resource; the win32 zip holds 32-bit
# (PE32) files only and the win64 zip 64-bit (PE32+) only; every DLL a file
# imports is in the zip or in docs/shipping.md's list of the platform's DLLs. The
# win64 program, unpacked into an empty folder, runs there with the sample
# settings (an 800x600 window) and its own zlib1.dll and ends cleanly on
# Escape.
# The SDK zips hold the installed engine of their machine type (headers, the
# library, the CMake package, zlib1.dll), the samples, the pages of docs/
# (the models and shipping pages among them, and the API reference when
# scripts/docs.sh builds one) and README.txt.
# The win64 SDK, unpacked into an empty folder, builds samples/Minimal,
# samples/Scene and samples/Sprites with nothing else from this repository: the Debian cross
# compiler and a toolchain file such as a user writes (the one its README
# shows). The samples import only the platform's DLLs and zlib1.dll; Scene's
# build puts its model beside it; both run from their build folders and end
# cleanly on Escape, Scene once it has loaded its cube and the cube's clip.
source "$(dirname "$0")/e2e-lib.bash"

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
[ -f "$build/i686/bin/IsThePointerAlive.exe" ] ||
  fail "no i686 build in $build (scripts/test.sh builds it)"

DV_BUILD_DIR=$build bash "$root/scripts/package.sh" --pack-only --out "$E2E_DIR/dist" \
  >"$E2E_DIR/package.txt" 2>&1 || fail "packing failed: $(cat "$E2E_DIR/package.txt")"

# The version as Explorer shows it: the ProductVersion string of the resource.
version=$(x86_64-w64-mingw32-strings -el "$E2E_EXE" | grep -A1 -x ProductVersion | tail -1)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in the program's version resource ($version)"
note "version $version"

# The DLLs the shipping page names as a program's imports, from its section
# on them (zlib1.dll, which it names as no import, goes beside the program).
platform=$(sed -n '/^## The DLLs a program imports/,/^## /p' "$root/docs/shipping.md" |
  grep -oE '`[A-Za-z0-9_]+\.dll`' | tr -d '`' | tr 'A-Z' 'a-z' | grep -vx zlib1.dll | sort -u)
[ -n "$platform" ] || fail "docs/shipping.md names no DLLs a program imports"

# check_imports FILE OBJDUMP-OUTPUT LABEL: every DLL the file imports is
# beside it or in the shipping page's list of the platform's DLLs.
check_imports() {
  local dll
  for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$2" | tr 'A-Z' 'a-z' | sort -u); do
    [ -f "$(dirname "$1")/$dll" ] || grep -qx "$dll" <<<"$platform" ||
      fail "$3: $(basename "$1") imports $dll, neither beside it nor in docs/shipping.md's list"
  done
}

# check_zip SUFFIX OBJDUMP MAGIC: contents, file formats and imports of one zip.
check_zip() {
  local zip=$E2E_DIR/dist/Dravnix-$version-$1.zip folder=Dravnix-$version-$1 out=$E2E_DIR/$1
  [ -f "$zip" ] || fail "no $(basename "$zip"): $(ls "$E2E_DIR/dist")"
  local listing
  listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
  [ "$listing" = "$folder/IsThePointerAlive.exe $folder/README.txt $folder/Settings.ini $folder/zlib1.dll " ] ||
    fail "$1 zip holds: $listing"
  mkdir "$out" && unzip -q "$zip" -d "$out" || fail "cannot unpack $zip"
  local f dump
  for f in "$out/$folder"/*; do
    dump=$($2 -p "$f" 2>/dev/null)
    case $f in
      *.exe|*.dll)
        grep -qE "^Magic[[:space:]]+$3" <<<"$dump" || fail "$1: $(basename "$f") is not $3 ($(grep ^Magic <<<"$dump"))"
        check_imports "$f" "$dump" "$1" ;;
      *) [ -z "$dump" ] || fail "$1: $(basename "$f") is a program file" ;;
    esac
  done
  note "$1: $(stat -c %s "$zip") bytes: $(echo $listing)"
}
check_zip win64 x86_64-w64-mingw32-objdump "020b"
check_zip win32 i686-w64-mingw32-objdump "010b"

# check_game_zip SUFFIX OBJDUMP MAGIC: the game's zip, its files and imports
# checked as the program's are (tests/e2e/game.sh plays it).
check_game_zip() {
  local zip=$E2E_DIR/dist/Dravnix-Game-$version-$1.zip folder=Dravnix-Game-$version-$1 out=$E2E_DIR/game-$1
  [ -f "$zip" ] || fail "no $(basename "$zip"): $(ls "$E2E_DIR/dist")"
  local listing expected f dump
  listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
  expected=$(printf "$folder/%s " Game.exe README.txt data/hud.zip data/level.zip data/sound.zip data/video.zip zlib1.dll)
  [ "$listing" = "$expected" ] || fail "$1 game zip holds: $listing"
  mkdir "$out" && unzip -q "$zip" -d "$out" || fail "cannot unpack $zip"
  for f in "$out/$folder/Game.exe" "$out/$folder/zlib1.dll"; do
    dump=$($2 -p "$f" 2>/dev/null)
    grep -qE "^Magic[[:space:]]+$3" <<<"$dump" || fail "$1 game: $(basename "$f") is not $3"
    check_imports "$f" "$dump" "$1 game"
  done
  note "$1 game: $(stat -c %s "$zip") bytes: $(echo $listing)"
}
check_game_zip win64 x86_64-w64-mingw32-objdump "020b"
check_game_zip win32 i686-w64-mingw32-objdump "010b"

# check_sdk SUFFIX OBJDUMP FORMAT MAGIC: the SDK zip's files, and the machine
# type of its library and DLL.
check_sdk() {
  local zip=$E2E_DIR/dist/Dravnix-SDK-$version-$1.zip folder=Dravnix-SDK-$version-$1 out=$E2E_DIR/sdk-$1
  [ -f "$zip" ] || fail "no $(basename "$zip"): $(ls "$E2E_DIR/dist")"
  local listing f
  listing=$(unzip -Z1 "$zip" | grep -v '/$')
  grep -qv "^$folder/" <<<"$listing" && fail "$1 SDK: files outside $folder/: $(grep -v "^$folder/" <<<"$listing" | head -3)"
  for f in README.txt include/dravnix/dvCCore.h include/dravnix/dvCPluginConsole.h lib/libdravnix.a \
           lib/cmake/Dravnix/DravnixConfig.cmake lib/cmake/Dravnix/DravnixConfigVersion.cmake \
           lib/cmake/Dravnix/DravnixTargets.cmake bin/zlib1.dll samples/Minimal/CMakeLists.txt \
           samples/Minimal/Minimal.cpp samples/Scene/CMakeLists.txt samples/Scene/Scene.cpp \
           samples/Scene/cube.glb samples/Sprites/CMakeLists.txt samples/Sprites/Sprites.cpp \
           samples/SoundPlayer/CMakeLists.txt samples/SoundPlayer/SoundPlayer.cpp \
           docs/getting-started.md docs/scene.md docs/plug-ins.md \
           docs/models.md docs/shipping.md; do
    grep -qx "$folder/$f" <<<"$listing" || fail "$1 SDK: no $f"
  done
  if [ -f "$root/scripts/docs.sh" ]; then
    grep -q "^$folder/docs/reference/.*index\.html$" <<<"$listing" || fail "$1 SDK: no API reference in docs/"
  fi
  mkdir "$out" && unzip -q "$zip" -d "$out" || fail "cannot unpack $zip"
  [ "$($2 -f "$out/$folder/lib/libdravnix.a" | sed -n 's/.*file format //p' | sort -u)" = "$3" ] ||
    fail "$1 SDK: libdravnix.a is not all $3"
  $2 -p "$out/$folder/bin/zlib1.dll" | grep -qE "^Magic[[:space:]]+$4" || fail "$1 SDK: zlib1.dll is not $4"
  note "$1 SDK: $(stat -c %s "$zip") bytes, $(wc -l <<<"$listing") files"
}
check_sdk win64 x86_64-w64-mingw32-objdump pe-x86-64 "020b"
check_sdk win32 i686-w64-mingw32-objdump pe-i386 "010b"

# The win64 SDK alone, in a folder of its own: a user's toolchain file, the
# package found through Dravnix_DIR, the sample built out of its folder.
top=$E2E_DIR
sdk=$top/sdk-user/Dravnix-SDK-$version-win64
mkdir "$top/sdk-user" && unzip -q "$top/dist/Dravnix-SDK-$version-win64.zip" -d "$top/sdk-user" ||
  fail "cannot unpack the win64 SDK"
cat >"$top/mingw64.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
# sdk_build NAME: builds samples/NAME of the unpacked SDK into $top/NAME-build.
sdk_build() {
  local dir=$top/$1-build dump
  { cmake -S "$sdk/samples/$1" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/mingw64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DDravnix_DIR="$sdk/lib/cmake/Dravnix" &&
    cmake --build "$dir"; } >"$top/$1-build.txt" 2>&1 ||
    fail "$1 did not build against the unpacked SDK: $(tail -20 "$top/$1-build.txt")"
  grep -rqF "$sdk/include/dravnix" "$dir/CMakeFiles/$1.dir/" ||
    fail "$1 did not take its headers from the unpacked SDK"
  dump=$(x86_64-w64-mingw32-objdump -p "$dir/$1.exe")
  grep -qE "^Magic[[:space:]]+020b" <<<"$dump" || fail "the SDK's $1 is not a 64-bit program"
  check_imports "$dir/$1.exe" "$dump" "SDK sample $1"
  [ -f "$dir/zlib1.dll" ] || fail "the SDK's package did not copy zlib1.dll beside $1"
  note "SDK sample $1 built: imports $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
}
sdk_build Minimal
sdk_build Scene
sdk_build Sprites
sdk_build SoundPlayer
[ -f "$top/Scene-build/models/cube.glb" ] || fail "the SDK's Scene build did not put models/cube.glb beside it"

# Run the unpacked win64 program from its own folder, as a user would.
E2E_DIR=$E2E_DIR/win64/Dravnix-$version-win64
E2E_EXE=$E2E_DIR/IsThePointerAlive.exe
# Wine has a zlib1.dll of its own that it prefers: ask for the packed one,
# and have the loader say which file it took (Wine's own programs, with no
# zlib1.dll beside them, fall back to the built-in one).
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};zlib1=n,b" WINEDEBUG=+loaddll e2e_start
w=$(e2e_window 60) || { e2e_no_crash; fail "no window appeared"; }
e2e_wait_geometry "$w" "* * 800 600" 15 ||
  fail "the sample settings did not give an 800x600 window: $(e2e_geometry "$w")"
# A key pressed before the message chain is linked never reaches the program.
e2e_ready || fail "start-up did not end"
e2e_focus "$w"
xdotool key Escape
e2e_wait_exit 20 || fail "program did not end after Escape"
e2e_clean_exit
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
[ ! -s "$E2E_DIR/dvWarning.txt" ] || fail "warnings logged: $(e2e_log dvWarning.txt)"
grep -qiE "$(basename "$E2E_DIR")"'\\\\zlib1\.dll" at [0-9a-f]+: native' "$E2E_DIR/stderr.txt" ||
  fail "the packed zlib1.dll was not loaded: $(grep -i 'zlib1' "$E2E_DIR/stderr.txt" | tail -1)"

# sdk_run NAME WORKDIR LINE: the SDK's NAME started from its build folder
# (its zlib1.dll and models are there) with WORKDIR as its working directory,
# as a user starts it; once its window is up and LINE is in its dvLog.txt,
# Escape ends it: a clean exit and no error logged.
sdk_run() {
  local dir=$top/$1-build w
  cp "$build/x86_64/bin/ProcessProbe.exe" "$dir/" || fail "no ProcessProbe.exe in $build/x86_64/bin"
  E2E_DIR=$2
  mkdir -p "$E2E_DIR"
  E2E_EXE=$dir/$1.exe
  e2e_start
  w=$(e2e_window 60 "^Dravnix $1\$") || { e2e_no_crash; fail "the SDK's $1 opened no window"; }
  e2e_wait_log dvLog.txt "$3" 60 ||
    fail "the SDK's $1 did not finish start-up (no \"$3\"): $(e2e_log dvError.txt)"
  e2e_focus "$w"
  xdotool key Escape
  e2e_wait_exit 20 || fail "the SDK's $1 did not end after Escape"
  e2e_clean_exit
  [ ! -s "$E2E_DIR/dvError.txt" ] || fail "the SDK's $1 logged errors: $(e2e_log dvError.txt)"
}
sdk_run Minimal "$top/sdk-run" " Creating command: hello"
# The video player, built from the SDK alone (its imports checked like the others').
sdk_build VideoPlayer
# The 3D scene runs from its build folder itself, where its build put
# models/cube.glb: it loads the cube with the cube's clip.
sdk_run Scene "$top/Scene-build" " Loading model: cube.glb ("
e2e_log dvLog.txt | grep -q " Creating animation: cube.glb#0" || fail "the SDK's Scene loaded no clip"
sdk_run Sprites "$top/sdk-run-sprites" " Creating sprite: figure"
# The sound player built from the SDK alone reads a real recording and plays
# it (into the harness's null device) to its end.
speech=/usr/share/sounds/alsa/Front_Center.wav
if [ -f "$speech" ]; then
  cp "$build/x86_64/bin/ProcessProbe.exe" "$top/SoundPlayer-build/" || fail "no ProcessProbe.exe"
  E2E_DIR=$top/sdk-sound
  mkdir -p "$E2E_DIR"
  E2E_EXE=$top/SoundPlayer-build/SoundPlayer.exe
  for args in "--info Z:$speech" "Z:$speech --volume 1"; do
    e2e_start $args
    e2e_wait_exit 60 || fail "the SDK's SoundPlayer $args did not end"
    e2e_no_crash
    [ "$E2E_RC" = 0 ] || fail "the SDK's SoundPlayer $args: $(e2e_rc_text); $(e2e_log dvError.txt)"
    [ "${args%% *}" = --info ] && note "SDK SoundPlayer: $(e2e_log stdout.txt)"
  done
  e2e_log dvLog.txt | grep -q " Creating sound sample: Z:$speech" || fail "the SDK's SoundPlayer loaded nothing"
fi
note "ok"
