#!/usr/bin/env bash
# Fault drills on the files the program reads and writes. Each run opens the
# window, is closed with Alt+F4, and must end with exit code 0, no crash and
# a clean shut-down.
#  1. The program alone in a folder (no zlib1.dll beside it; this Wine's own
#     user32 imports its zlib1, so that one cannot be taken away here: the
#     failing load itself is a unit test of the file system), a Settings.ini
#     of binary garbage (without '[' and Ctrl+Z, which ends a text file)
#     with a windowed section after it, and corrupt archives of every kind in data/: each broken
#     archive gets its error line, the good one is catalogued.
#  2. A Settings.ini of 10,000-character lines around the windowed entries.
#  3. Log files that cannot be written (each is a directory, which stops
#     writing even for root): the program runs all the same.
#  4. A Settings.ini that cannot be read: a directory of that name, then a
#     file that opens but whose every read fails (a link to /proc/self/mem,
#     which answers reads at offset 0 with an I/O error): the program starts
#     with the defaults, full screen at 1280x1024.
source "$(dirname "$0")/e2e-lib.bash"

# run_and_close W H: starts, expects a W x H window, closes it with Alt+F4.
run_and_close() {
  e2e_start
  local w x y cw ch
  w=$(e2e_window 60) || { e2e_no_crash; fail "no window appeared"; }
  e2e_wait_geometry "$w" "* * $1 $2" 20 || fail "expected a $1x$2 window: $(e2e_geometry "$w")"
  read -r x y cw ch < <(e2e_geometry "$w")
  note "window ${cw}x$ch at $x,$y"
  e2e_focus "$w"
  xdotool keydown alt key F4 keyup alt
  e2e_wait_exit 20 || fail "program did not end after Alt+F4"
  e2e_clean_exit
}

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# header SIGNATURE FLAGS METHOD CSIZE USIZE NAMELENGTH EXTRALENGTH: one local header.
header() {
  printf "$1"; le16 20; le16 "$2"; le16 "$3"; le32 0; le32 0
  le32 "$4"; le32 "$5"; le16 "$6"; le16 "$7"
}
central='PK\x01\x02'
local='PK\x03\x04'

# --- 1 ---
alone=$E2E_DIR/alone
mkdir -p "$alone/data"
cp "$E2E_EXE" "$alone/drill.exe"
[ ! -e "$alone/zlib1.dll" ] || fail "zlib1.dll beside the program"

LC_ALL=C awk 'BEGIN { srand(11); for (i = 0; i < 4096; i++) printf "%c", int(rand() * 256) }' \
  | LC_ALL=C tr -d '[\032' >"$alone/Settings.ini"
printf '\n[Global]\nFullScreen 0\nWidth 640\nHeight 480\n' >>"$alone/Settings.ini"

d=$alone/data
{ header "$local" 0 0 5 5 8 0; printf 'good.txthello'; header "$central" 0 0 0 0 0 0; } >"$d/good.zip"
: >"$d/empty.zip"
header "$local" 0 0 5 5 8 0 | head -c 17 >"$d/truncated.zip"
{ header 'MZ\x90\x00' 0 0 0 0 1 0; printf x; } >"$d/signature.zip"
{ header "$local" 0 0 4294967295 4294967295 4 0; printf huge; } >"$d/huge.zip"
{ header "$local" 0 0 0 0 65535 65535; head -c 300 /dev/zero | tr '\0' n; } >"$d/longname.zip"
{ header "$local" 0 0 0 0 300 0; head -c 300 /dev/zero | tr '\0' n; header "$central" 0 0 0 0 0 0; } >"$d/toolong.zip"
{ header "$local" 0 0 0 0 0 0; header "$central" 0 0 0 0 0 0; } >"$d/noname.zip"
{ header "$local" 0 14 0 0 1 0; printf x; } >"$d/method.zip"
{ header "$local" 8 8 0 0 1 0; printf x; } >"$d/flags.zip"
mkdir "$d/folder.zip"

E2E_DIR_SAVED=$E2E_DIR E2E_DIR=$alone E2E_EXE=$alone/drill.exe
note "alone, no zlib1.dll, garbage Settings.ini, corrupt archives"
run_and_close 640 480
errors=$(e2e_log dvError.txt | sed 's/ Line: *[0-9]* - / - /' | sort)
expected=$(sort <<'LIST'
dvCFileSystem::ScanZips - Failed to read from zip file: data/empty.zip
dvCFileSystem::ScanZips - Failed to read from zip file: data/truncated.zip
dvCFileSystem::ScanZips - Something broken about files in zip file: data/signature.zip
dvCFileSystem::ScanZips - Failed to read from zip file: data/huge.zip
dvCFileSystem::ScanZips - Failed to read from zip file: data/longname.zip
dvCFileSystem::ScanZips - File name too long in zip file: data/toolong.zip
dvCFileSystem::ScanZips - Empty file name in zip file: data/noname.zip
dvCFileSystem::ScanZips - Bad compression type in zip file: data/method.zip
dvCFileSystem::ScanZips - Something broken about flags in zip file: data/flags.zip
LIST
)
[ "$errors" = "$expected" ] || fail "unexpected error lines:
$errors"
e2e_log dvLog.txt | grep -qx "Found file: data/good.txt" || fail "the good archive was not catalogued"
e2e_log dvLog.txt | grep -qx "Found zip: data/folder.zip" || fail "the folder named folder.zip was not listed"
E2E_DIR=$E2E_DIR_SAVED E2E_EXE=$1

# --- 2 ---
note "Settings.ini of 10,000-character lines"
long=$(head -c 10000 /dev/zero | tr '\0' W)
{ echo "$long"; echo "[Global]"; echo "$long"; echo "FullScreen 0"; echo "Width 800";
  echo "Height 600"; echo "// $long"; echo "Height $long"; } >"$E2E_DIR/Settings.ini"
run_and_close 800 600
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"

# --- 3 ---
note "log files that cannot be written"
rm -f "$E2E_DIR"/dv*.txt
for f in dvLog dvWarning dvError dvAssert dvMemory; do mkdir "$E2E_DIR/$f.txt"; done
e2e_settings "FullScreen 0" "Width 640" "Height 480"
run_and_close 640 480
for f in dvLog dvWarning dvError dvAssert dvMemory; do
  [ -d "$E2E_DIR/$f.txt" ] && [ -z "$(ls -A "$E2E_DIR/$f.txt")" ] || fail "$f.txt was changed"
done

# --- 4 ---
for f in dvLog dvWarning dvError dvAssert dvMemory; do rmdir "$E2E_DIR/$f.txt"; done
rm -f "$E2E_DIR/Settings.ini"
mkdir "$E2E_DIR/Settings.ini"
note "Settings.ini is a directory"
run_and_close 1280 1024
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
rmdir "$E2E_DIR/Settings.ini"
ln -s /proc/self/mem "$E2E_DIR/Settings.ini"
note "Settings.ini opens but cannot be read"
run_and_close 1280 1024
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
