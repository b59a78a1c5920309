#!/usr/bin/env bash
# The Sprites sample's picture mode as a user builds it (out of tree against
# the staged install), judged from outside:
#  - placement: lists of sprites at integer pixels with point filtering and
#    no rotation, from textures whose every texel has a colour of its own
#    (tools/sprite_pictures.py), on three picture sizes; every pixel is
#    checked against the texel the list's definition puts there
#    (tools/sprite_expect.py): 1:1 and whole-multiple sizes, a sheet's
#    frames, sprites partly off the picture, transparent texels, tints and
#    half-transparent colours, layers given in the reverse of the lines' order;
#  - the platform's reference: the same lists drawn by D3DX's ID3DXSprite
#    (tests/e2e/programs/SpriteReference.cpp) give the same picture, exactly
#    for the placement lists, and within 8 per channel on at most 1 % of the
#    pixels for a list of turned, linear-filtered, stretched sprites;
#  - bad input: a missing texture, a source rectangle outside its texture, a
#    zero size, a malformed line: exit code 1, an error line naming the list
#    and the line, no picture, and the good pictures of the same run written.
source "$(dirname "$0")/e2e-lib.bash"

build=$(cd "$(dirname "$E2E_EXE")/../.." && pwd)
sample=$build/x86_64/samples/Sprites
bin=$(dirname "$E2E_EXE")
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
[ -f "$sample/Sprites.exe" ] || fail "no $sample/Sprites.exe (scripts/test.sh builds it against the staged install)"
cp "$sample/Sprites.exe" "$sample/zlib1.dll" "$bin/ProcessProbe.exe" "$bin/SpriteReference.exe" "$E2E_DIR/" ||
  fail "could not copy the programs"
cd "$E2E_DIR" || fail "no working directory"

pictures() { python3 "$tools/sprite_pictures.py" "$@" || fail "sprite_pictures.py $*"; }
pictures texture tex.png 37 23
pictures texture holes.png 20 20 --alpha
pictures frames sheet.png 4 2 16 16
pictures texture big.png 300 90

# Placement: 1:1, whole multiples, frames, edges, transparency, tints, layers.
cat >place1.txt <<'EOF'
# texture  sx sy sw sh  x y w h  rotation  pivotx pivoty  AARRGGBB  layer  point|linear
tex.png  0 0 37 23  10 10 37 23  0  0 0  FFFFFFFF  0  point
sheet.png  16 0 16 16  60 5 32 32  0  0 0  FFFFFFFF  0  point
sheet.png  48 16 16 16  100 40 16 48  0  0 0  FFFFFFFF  0  point
tex.png  3 4 11 7  -5 -3 33 7  0  0 0  FFFFFFFF  0  point
holes.png  0 0 20 20  12 14 40 40  0  0 0  FFFFFFFF  1  point
tex.png  10 5 20 10  200 230 100 40  0  0 0  FFFFFFFF  0  point
sheet.png  0 16 16 16  20 60 16 16  0  0 0  80FF0000  2  point
sheet.png  32 0 16 16  140 90 32 16  0  0 0  C0FFFFFF  0  point
EOF
cat >place2.txt <<'EOF'
# the top line is drawn last (layer 5), the bottom one first (layer -3)
big.png  0 0 300 90  -20 -10 300 90  0  0 0  FFFFFFFF  5  point
tex.png  0 0 37 23  30 30 74 46  0  0 0  FFFFFFFF  1  point
sheet.png  0 0 64 32  0 0 128 64  0  0 0  FF80FF40  -3  point
holes.png  5 5 10 10  90 20 10 10  0  0 0  FFFFFFFF  7  point
EOF
cp place1.txt place3.txt
echo "big.png  100 50 40 40  290 30 80 80  0  0 0  FFFFFFFF  3  point" >>place3.txt

# Turned, filtered and stretched by fractions: judged against the reference only.
cat >turned.txt <<'EOF'
tex.png  0 0 37 23  40 40 37 23  30  18 11  FFFFFFFF  0  linear
sheet.png  16 0 16 16  120 30 50 40  -45  0 0  FFFFFFFF  1  linear
big.png  20 10 100 50  10 120 150 70  10  75 35  C0FFFFFF  0  point
holes.png  0 0 20 20  180 150 33 27  200  5 5  FF40FF80  2  linear
EOF

# Bad lists, each drawn in the same run as good ones.
echo "missing.png  0 0 8 8  0 0 8 8  0  0 0  FFFFFFFF  0  point" >bad_missing.txt
printf '%s\n' "tex.png  0 0 8 8  0 0 8 8  0  0 0  FFFFFFFF  0  point" \
  "tex.png  30 20 8 8  0 0 8 8  0  0 0  FFFFFFFF  0  point" >bad_outside.txt
echo "tex.png  0 0 8 8  0 0 0 8  0  0 0  FFFFFFFF  0  point" >bad_zero.txt
echo "tex.png  0 0 8 8  0 0 8 8  0  0 0  FFFFFFFF  0  nearest" >bad_word.txt

run() {  # run PROGRAM ARGS...: waits for the end, sets E2E_RC
  E2E_EXE=$E2E_DIR/$1; shift
  e2e_start "$@"
  e2e_wait_exit 180 || fail "$(basename "$E2E_EXE") did not end"
  e2e_no_crash
}

run Sprites.exe --shot place1.txt place1.png --shot place2.txt place2.png --size 100x60 \
  --shot place3.txt place3.png --size 333x77 --shot turned.txt turned.png --size 256x200
[ "$E2E_RC" = 0 ] || fail "Sprites --shot: $(e2e_rc_text); errors: $(e2e_log dvError.txt)"
for name in place1 place2 place3; do
  result=$(python3 "$tools/sprite_expect.py" $name.txt $name.png) || fail "$name.png: $result"
  note "$name: $result"
done

for shot in "place1 256x256" "place2 100x60" "place3 333x77" "turned 256x200"; do
  set -- $shot
  run SpriteReference.exe "$1.txt" "$1-ref.png" --size "$2"
  [ "$E2E_RC" = 0 ] || fail "SpriteReference $1: $(e2e_rc_text): $(cat stderr.txt)"
  if [ "$1" = turned ]; then limit="8 0.01"; else limit="0 0"; fi
  result=$(python3 "$tools/sprite_pictures.py" compare "$1.png" "$1-ref.png" $limit) ||
    fail "$1 differs from ID3DXSprite's picture: $result"
  note "$1 against ID3DXSprite: $result"
done

run Sprites.exe --shot bad_missing.txt m.png --shot place2.txt good.png --size 100x60 \
  --shot bad_outside.txt o.png --shot bad_zero.txt z.png --shot bad_word.txt w.png
[ "$E2E_RC" = 1 ] || fail "bad lists: $(e2e_rc_text), 1 expected"
for expect in "bad_missing.txt line 1: the texture does not load" \
              "bad_outside.txt line 2: the source rectangle is not inside the texture" \
              "bad_zero.txt line 1: a zero or negative size" \
              "bad_word.txt line 1: filter \"nearest\" is neither point nor linear"; do
  e2e_log dvError.txt | grep -qF -- "$expect" || fail "no error line \"$expect\": $(e2e_log dvError.txt)"
done
for out in m.png o.png z.png w.png; do [ ! -f "$out" ] || fail "$out written from a bad list"; done
cmp -s good.png place2.png || fail "the good picture among bad lists differs from the same list drawn alone"
note "bad lists: exit code 1, one error line each, the good picture written"
echo PASS
