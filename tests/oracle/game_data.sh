#!/usr/bin/env bash
# The CTest test game_data_validator (label models): the Khronos glTF
# Validator judges every model the game's data maker wrote (the archives the
# x86_64 build of samples/Game put in its data/ folder): no errors, and the
# hero has the four clips the game plays by index, in its order.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/validator-install.bash"
validator_install || exit 1

data=$DV_BUILD/x86_64/samples/Game/data
[ -f "$data/level.zip" ] || { echo "no $data/level.zip (scripts/test.sh builds samples/Game)" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
unzip -q "$data/level.zip" -d "$work" || exit 1
exec node "$DV_ROOT/tests/oracle/game_data.js" "$PACKAGE" "$work" idle walk run jump
