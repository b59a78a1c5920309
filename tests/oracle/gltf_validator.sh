#!/usr/bin/env bash
# The CTest test gltf_validator_oracle (label models): the Khronos glTF
# Validator judges every glTF file of assimp-testmodels and generated mutants,
# and the engine's reader must agree (tests/oracle/gltf_validator_oracle.js
# says how). Runs alone too: ctest --test-dir build/x86_64 -R gltf_validator.
#   - nodejs and npm come from Debian (scripts/lib.sh installs them);
#   - the validator, pinned, is installed once into build/node/;
#   - the native verdict tool (tests/fuzz/gltf_verdict.cpp, with the
#     sanitizers) is brought up to date with the reader's sources here.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

source "$(dirname "${BASH_SOURCE[0]}")/validator-install.bash"
validator_install || exit 1

if [ -f "$DV_BUILD/fuzz/CMakeCache.txt" ]; then
  cmake --build "$DV_BUILD/fuzz" --target gltf_verdict >"$DV_BUILD/gltf_verdict-build.log" 2>&1
else
  bash "$DV_ROOT/scripts/fuzz.sh" --build >"$DV_BUILD/gltf_verdict-build.log" 2>&1
fi || { cat "$DV_BUILD/gltf_verdict-build.log"; exit 1; }

# The verdict tool is run for crashes and bad reads; leaks at its exit are
# not what this judges.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec node "$DV_ROOT/tests/oracle/gltf_validator_oracle.js" --validator "$PACKAGE" \
  --verdict "$DV_BUILD/fuzz/gltf_verdict" --work "$DV_BUILD/oracle" --models /usr/share/assimp/models
