#!/usr/bin/env bash
# Textures shipped in an archive: python3's zipfile packs an orange BMP
# stored and a blue BMP deflated into data/pack.zip under textures/; a small
# program on the engine (ArchiveTextures) asks the texture manager for both by
# name, finds neither on disk, reads them from the archive and draws them over
# the two halves of its window. A capture of the display shows both colours,
# and the program ends cleanly with no error line.
source "$(dirname "$0")/e2e-lib.bash"
E2E_EXE=$(dirname "$1")/ArchiveTextures.exe
[ -f "$E2E_EXE" ] || fail "demo program not built: $E2E_EXE"

mkdir -p "$E2E_DIR/data"
python3 - "$E2E_DIR/data/pack.zip" <<'PY' || fail "could not make the archive"
import struct, sys, zipfile

def bmp(red, green, blue, size=32):
    row = bytes([blue, green, red]) * size           # 96 bytes, already a multiple of 4
    pixels = row * size
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return header + info + pixels

with zipfile.ZipFile(sys.argv[1], "w") as pack:
    pack.writestr("textures/stored.bmp", bmp(255, 128, 0), compress_type=zipfile.ZIP_STORED)
    pack.writestr("textures/deflated.bmp", bmp(0, 128, 255), compress_type=zipfile.ZIP_DEFLATED)
with zipfile.ZipFile(sys.argv[1]) as pack:
    methods = {info.filename: info.compress_type for info in pack.infolist()}
    assert methods == {"textures/stored.bmp": 0, "textures/deflated.bmp": 8}, methods
    assert pack.getinfo("textures/deflated.bmp").compress_size < 1000
PY

e2e_start
w=$(e2e_window 60 '^Archive textures$') || fail "no demo window appeared: $(e2e_log dvError.txt)"
e2e_wait_log dvLog.txt "Drawing the archive textures" 30 \
  || fail "the demo never drew: $(e2e_log dvError.txt)"
for name in stored deflated; do
  e2e_log dvLog.txt | grep -qx "Found file: data/textures/$name.bmp" || fail "$name.bmp not catalogued"
  e2e_log dvLog.txt | grep -qx " Creating texture: $name.bmp" || fail "$name.bmp not created"
done
read -r x y cw ch < <(e2e_geometry "$w")
note "client area at $x,$y size ${cw}x$ch"

# Each half is its texture's colour and holds none of the other's. A capture
# taken before the first frame reached the screen is taken again.
for i in 1 2 3 4 5 6 7 8 9 10; do
  e2e_screenshot shot.png
  left=$(e2e_count_colour shot.png $((x + 40)) $((y + 40)) 240 400 '#FF8000')
  right=$(e2e_count_colour shot.png $((x + 360)) $((y + 40)) 240 400 '#0080FF')
  [ "$left" -ge 90000 ] && [ "$right" -ge 90000 ] && break
  sleep 0.5
done
wrongLeft=$(e2e_count_colour shot.png $((x + 40)) $((y + 40)) 240 400 '#0080FF')
wrongRight=$(e2e_count_colour shot.png $((x + 360)) $((y + 40)) 240 400 '#FF8000')
note "orange on the left: $left, blue on the right: $right (of 96000); swapped: $wrongLeft, $wrongRight"
[ "$left" -ge 90000 ] || fail "the stored texture is not on the left ($left orange pixels)"
[ "$right" -ge 90000 ] || fail "the deflated texture is not on the right ($right blue pixels)"
[ "$wrongLeft" -eq 0 ] && [ "$wrongRight" -eq 0 ] || fail "colours on the wrong side"

e2e_focus "$w"
xdotool keydown alt key F4 keyup alt
e2e_wait_exit 15 || fail "the demo did not end after Alt+F4"
e2e_clean_exit
[ ! -s "$E2E_DIR/dvError.txt" ] || fail "errors logged: $(e2e_log dvError.txt)"
note "ok"
