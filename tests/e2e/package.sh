#!/usr/bin/env bash
# The release zips, packed from the programs this run built: each holds one
# folder with the program, zlib1.dll, Settings.ini and README.txt, named with
# the version of the program's version resource; the win32 zip holds 32-bit
# (PE32) files only and the win64 zip 64-bit (PE32+) only; every DLL a file
# imports is in the zip or in the README's list of the platform's DLLs. The
# win64 program, unpacked into an empty folder, runs there with the sample
# settings (an 800x600 window) and its own zlib1.dll and ends cleanly on
# Escape.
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

# The DLLs the README names as the platform's, from its Requirements section.
platform=$(sed -n '/^## Requirements/,/^## /p' "$root/README.md" | grep -oE '`[A-Za-z0-9_]+\.dll`' |
  tr -d '`' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$platform" ] || fail "the README's Requirements name no DLLs"

# check_zip SUFFIX OBJDUMP MAGIC: contents, file formats and imports of one zip.
check_zip() {
  local zip=$E2E_DIR/dist/Dravnix-$version-$1.zip folder=Dravnix-$version-$1 out=$E2E_DIR/$1
  [ -f "$zip" ] || fail "no $(basename "$zip"): $(ls "$E2E_DIR/dist")"
  local listing
  listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
  [ "$listing" = "$folder/IsThePointerAlive.exe $folder/README.txt $folder/Settings.ini $folder/zlib1.dll " ] ||
    fail "$1 zip holds: $listing"
  mkdir "$out" && unzip -q "$zip" -d "$out" || fail "cannot unpack $zip"
  local f dump dll
  for f in "$out/$folder"/*; do
    dump=$($2 -p "$f" 2>/dev/null)
    case $f in
      *.exe|*.dll)
        grep -qE "^Magic[[:space:]]+$3" <<<"$dump" || fail "$1: $(basename "$f") is not $3 ($(grep ^Magic <<<"$dump"))"
        for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u); do
          [ -f "$out/$folder/$dll" ] || grep -qx "$dll" <<<"$platform" ||
            fail "$1: $(basename "$f") imports $dll, neither in the zip nor in the README's list"
        done ;;
      *) [ -z "$dump" ] || fail "$1: $(basename "$f") is a program file" ;;
    esac
  done
  note "$1: $(stat -c %s "$zip") bytes: $(echo $listing)"
}
check_zip win64 x86_64-w64-mingw32-objdump "020b"
check_zip win32 i686-w64-mingw32-objdump "010b"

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
note "ok"
