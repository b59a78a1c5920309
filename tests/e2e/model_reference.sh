#!/usr/bin/env bash
# Reference pictures: the model viewer's --shot of each model of a fixture set
# (real files of assimp-testmodels and generated ones, rest and posed), all
# 160x120 from one start of the viewer, each compared with its PNG under
# tests/reference/models/. What the engine draws, colours and shading
# included, cannot change unnoticed: the silhouette checks judge only where
# a model is.
#
# Tolerance: a pixel differs when any of its channels differs from the
# reference by more than 8 levels of 255, and a picture has changed when more
# than 0.5 % of its pixels (96 of 19,200) differ. The pictures are the same
# bytes run after run here; the tolerance is for another machine's Mesa and
# processor, whose rounding of lighting, blending and texture filtering may
# move a channel a few levels and flip a few pixels on edges. A changed
# material, light, texture coordinate, culling or pose changes hundreds of
# pixels by far more.
#
# A changed picture fails the test; the new picture (NAME.png) and a
# difference image (NAME-diff.png: the reference in dim grey, the differing
# pixels red) stay in the test's working directory, whose paths it prints.
# When the drawing changes on purpose, rewrite every reference with
#   DV_UPDATE_REFERENCES=1 bash scripts/test.sh -R e2e_model_reference
# (or ctest -R e2e_model_reference with that variable set), look at each
# picture, and commit them.
source "$(dirname "$0")/e2e-lib.bash"
e2e_use_model_viewer
shopt -s nullglob
root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/tools
references=$root/tests/reference/models
gltf=/usr/share/assimp/models/glTF2
x=/usr/share/assimp/models/X

for kind in materials surfaces anim-skin anim-node anim-morph anim-instance anim-clips anim-character cube; do
  python3 "$tools/model_gen.py" "$kind" "$E2E_DIR/$kind.glb" >/dev/null || fail "could not write $kind.glb"
done
python3 "$tools/model_gen.py" signpost "$E2E_DIR/signpost.x" || fail "could not write signpost.x"
python3 "$tools/model_gen.py" signpost "$E2E_DIR/mirrored.x" mirrored || fail "could not write mirrored.x"
python3 "$tools/model_gen.py" grid "$E2E_DIR/grid.glb" "$E2E_DIR/grid.x" 800 >/dev/null ||
  fail "could not write grid.x"

# NAME | FILE | the viewer's options besides --size (cameras in the file's
# own coordinates; none: framed as the viewer frames it)
cases=(
  "BoxTextured|$gltf/BoxTextured-glTF/BoxTextured.gltf|--camera 1.5,1.2,2.5,0,0,0,40"
  "boxTexcoords|$gltf/BoxTexcoords-glTF/boxTexcoords.gltf|--camera -3,2,4,0.2,0,0,45"
  "2CylinderEngine|$gltf/2CylinderEngine-glTF-Binary/2CylinderEngine.glb|--camera 500,300,700,0,-40,0,50"
  "TextureTransformTest|$gltf/textureTransform/TextureTransformTest.gltf|"
  "simple_skin|$gltf/simple_skin/simple_skin.gltf|--camera 0.4,1,3,-0.25,0.75,0,50 --clip 0 --time 1.0"
  "test_cube_text|$x/test_cube_text.x|--camera 3,2.5,-4,0,0,0,45"
  "test_cube_binary|$x/test_cube_binary.x|--camera 3,2.5,-4,0,0,0,45"
  "test_cube_compressed|$x/test_cube_compressed.x|--camera 3,2.5,-4,0,0,0,45"
  "kwxport_test_cubewithvcolors|$x/kwxport_test_cubewithvcolors.x|--camera 1.5,1.25,-2,0,0,0,45"
  "signpost|signpost.x|"
  "grid|grid.x|--camera 0,2,-3,0,0,0,45"
  "cube|cube.glb|--camera 1.5,1.2,2.5,0,0,0,40"
  "materials|materials.glb|--camera 0.07,-0.4,4.5,0.07,-0.4,0,45"
  "surfaces|surfaces.glb|--camera 0,3,3.2,0,0,0.2,70"
  "anim-skin|anim-skin.glb|--camera 1.5,3,4,0.7,2.2,0,40 --clip 0 --time 0.7"
  "anim-node|anim-node.glb|--camera 2,0.5,2.5,0.5,-0.85,-0.25,40 --clip 0 --time 0.35"
  "anim-morph|anim-morph.glb|--camera 1.5,1.5,4,1.25,0.5,0.3,45 --clip 0 --time 1.5"
  "anim-instance|anim-instance.glb|--camera 6,5,6,1.2,2.1,-1.9,45 --clip 0 --time 0.8"
  "anim-clips|anim-clips.glb|--camera 0.3,0.5,3,0.3,0.5,0,45 --clip 0 --time 0.5"
  "anim-character|anim-character.glb|--camera 0.3,1.2,3.4,0,0.95,0,40 --clip 0 --time 0.5"
)
names=() args=()
for c in "${cases[@]}"; do
  IFS='|' read -r name file options <<<"$c"
  names+=("$name")
  # shellcheck disable=SC2206 # the options split on spaces
  args+=(--shot "$file" "$name.png" --size 160x120 $options)
done
# Every picture from one start; the last, the signpost written mirrored (its
# arm along -X), is for the check of the check at the end.
e2e_shots "${args[@]}" --shot mirrored.x mirrored.png --size 160x120

if [ "${DV_UPDATE_REFERENCES:-}" = 1 ]; then
  mkdir -p "$references" || fail "cannot make $references"
  for name in "${names[@]}"; do
    cp "$E2E_DIR/$name.png" "$references/$name.png" || fail "cannot write $references/$name.png"
  done
  for old in "$references"/*.png; do
    [[ " ${names[*]} " == *" $(basename "$old" .png) "* ]] || { rm -f "$old"; note "removed $old (no case)"; }
  done
  note "wrote ${#names[@]} references to $references: look at each before committing them"
  exit 0
fi

changed=()
for name in "${names[@]}"; do
  reference=$references/$name.png
  if [ ! -f "$reference" ]; then
    changed+=("$name"); echo "$name: no reference $reference" >&2
  elif cmp -s "$reference" "$E2E_DIR/$name.png"; then
    note "$name: the same bytes"
  elif ! result=$(python3 "$tools/picture_compare.py" "$reference" "$E2E_DIR/$name.png" \
                    --level 8 --percent 0.5 --diff "$E2E_DIR/$name-diff.png"); then
    changed+=("$name")
    echo "$name CHANGED: $result" >&2
    echo "  reference: $reference" >&2
    echo "  new:       $E2E_DIR/$name.png" >&2
    [ -f "$E2E_DIR/$name-diff.png" ] && echo "  differing pixels in red: $E2E_DIR/$name-diff.png" >&2
  else
    note "$name: $result"
  fi
done
for reference in "$references"/*.png; do
  [[ " ${names[*]} " == *" $(basename "$reference" .png) "* ]] || { changed+=("$reference"); echo "$reference: no case draws it" >&2; }
done
if result=$(python3 "$tools/picture_compare.py" "$references/signpost.png" "$E2E_DIR/mirrored.png" \
              --level 8 --percent 0.5 --diff "$E2E_DIR/mirrored-diff.png"); then
  fail "the signpost written mirrored passes for the signpost's reference: $result"
fi
note "the signpost written mirrored, against the signpost's reference (must differ): $result"
[ ${#changed[@]} = 0 ] ||
  fail "${#changed[@]} of ${#names[@]} pictures differ from their references: ${changed[*]}" \
       "(DV_UPDATE_REFERENCES=1 bash scripts/test.sh -R e2e_model_reference rewrites them)"
note "ok: ${#names[@]} pictures as their references"
