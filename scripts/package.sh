#!/usr/bin/env bash
# Builds both Windows programs and packs each into a zip that a Windows user
# unpacks and runs: dist/Dravnix-<version>-win64.zip and -win32.zip, each a
# folder of the same name with the program, the matching zlib1.dll, a sample
# Settings.ini and a README.txt (the files in release/). The version is the
# CMake project version, which the build writes to version.txt.
# It also packs the SDK for programmers, dist/Dravnix-SDK-<version>-win64.zip
# and -win32.zip: the engine installed from each build (include/, lib/ with
# the CMake package, bin/zlib1.dll), samples/, docs/ (the pages that go with
# the engine, DV_DOC_PAGES in scripts/lib.sh, and the API reference that
# scripts/docs.sh builds) and release/SDK-README.txt as README.txt.
# And the game, dist/Dravnix-Game-<version>-win64.zip and -win32.zip: a folder
# with Game.exe (samples/Game, built against the installed engine), its
# zlib1.dll, its data/*.zip and a README.txt (release/Game-README.txt).
# Options: --pack-only  pack the programs already built in build/ (no build)
#          --game-only  write the game's zips alone
#          --out DIR    write the zips to DIR instead of dist/
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=1
game_only=0
out=$DV_ROOT/dist
while [ $# -gt 0 ]; do
  case $1 in
    --pack-only) build=0 ;;
    --game-only) game_only=1 ;;
    --out) [ $# -ge 2 ] || { echo "--out needs a folder" >&2; exit 2; }; out=$2; shift ;;
    *) echo "Usage: $0 [--pack-only] [--game-only] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ $build = 1 ]; then
  dv_install_packages || exit 1
  for arch in x86_64 i686; do
    dv_say "building $arch"
    dv_build $arch IsThePointerAlive dravnix || exit 1
    dv_say "building the game for $arch against the installed engine"
    dv_stage_sdk $arch && dv_build_sample $arch Game || exit 1
  done
fi

# dv_pack ARCH NAME-SUFFIX: packs build/ARCH into OUT/Dravnix-<version>-SUFFIX.zip.
dv_pack() {
  local arch=$1 suffix=$2 dir=$DV_BUILD/$1 version name stage f
  for f in version.txt bin/IsThePointerAlive.exe bin/zlib1.dll; do
    [ -f "$dir/$f" ] || { echo "Missing $dir/$f: build $arch first" >&2; return 1; }
  done
  version=$(tr -d '\r\n' <"$dir/version.txt")
  name=Dravnix-$version-$suffix
  stage=$(mktemp -d) || return 1
  mkdir "$stage/$name"
  cp "$dir/bin/IsThePointerAlive.exe" "$dir/bin/zlib1.dll" "$stage/$name/"
  # Text files with Windows line ends, for every editor a user may open them in.
  sed 's/\r*$/\r/' "$DV_ROOT/release/Settings.ini" >"$stage/$name/Settings.ini"
  sed -e "s/@VERSION@/$version/; s/@ARCH@/$suffix/" -e 's/\r*$/\r/' \
    "$DV_ROOT/release/README.txt" >"$stage/$name/README.txt"
  rm -f "$out/$name.zip"
  (cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  local rc=$?
  rm -rf "$stage"
  [ $rc = 0 ] || { echo "Could not write $out/$name.zip" >&2; return 1; }
  dv_say "$out/$name.zip ($(stat -c %s "$out/$name.zip") bytes)"
}

# dv_text SRC DEST SUFFIX BITS VERSION: a text file from release/ with its
# placeholders filled in and Windows line ends.
dv_text() {
  sed -e "s/@VERSION@/$5/g; s/@ARCH@/$3/g; s/@BITS@/$4/g" -e 's/\r*$/\r/' "$1" >"$2"
}

# The API reference, built once for both SDK zips into $reference (empty
# when scripts/docs.sh is not there).
reference=
dv_build_reference() {
  if [ ! -f "$DV_ROOT/scripts/docs.sh" ]; then
    dv_say "no scripts/docs.sh: the SDK's docs/ holds the walkthrough pages without the API reference"
    return 0
  fi
  reference=$(mktemp -d) || return 1
  bash "$DV_ROOT/scripts/docs.sh" --out "$reference" >"$reference.log" 2>&1 ||
    { cat "$reference.log"; rm -rf "$reference" "$reference.log"; echo "The API reference did not build" >&2; return 1; }
  rm -f "$reference.log"
}

# dv_pack_sdk ARCH NAME-SUFFIX BITS: the engine of build/ARCH, installed,
# with the samples, the documentation and the README, in
# OUT/Dravnix-SDK-<version>-SUFFIX.zip.
dv_pack_sdk() {
  local arch=$1 suffix=$2 bits=$3 dir=$DV_BUILD/$1 version name stage root rc page
  [ -f "$dir/version.txt" ] || { echo "Missing $dir/version.txt: build $arch first" >&2; return 1; }
  version=$(tr -d '\r\n' <"$dir/version.txt")
  name=Dravnix-SDK-$version-$suffix
  stage=$(mktemp -d) || return 1
  root=$stage/$name
  cmake --install "$dir" --prefix "$root" >"$stage/install.log" 2>&1 ||
    { cat "$stage/install.log"; rm -rf "$stage"; echo "Could not install the $arch engine" >&2; return 1; }
  rm -f "$stage/install.log"
  # The samples' sources as the repository holds them (no build folders).
  mkdir -p "$root/samples" "$root/docs"
  if git -C "$DV_ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$DV_ROOT" ls-files -z --cached --others --exclude-standard samples | (cd "$DV_ROOT" && xargs -0 -r cp --parents -t "$root")
  else
    cp -r "$DV_ROOT/samples/." "$root/samples/"
  fi
  for page in "${DV_DOC_PAGES[@]}"; do
    cp "$DV_ROOT/docs/$page.md" "$root/docs/" || { rm -rf "$stage"; echo "No docs/$page.md" >&2; return 1; }
  done
  [ -z "$reference" ] || cp -r "$reference" "$root/docs/reference"
  dv_text "$DV_ROOT/release/SDK-README.txt" "$root/README.txt" "$suffix" "$bits" "$version"
  rm -f "$out/$name.zip"
  (cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  rc=$?
  rm -rf "$stage"
  [ $rc = 0 ] || { echo "Could not write $out/$name.zip" >&2; return 1; }
  dv_say "$out/$name.zip ($(stat -c %s "$out/$name.zip") bytes)"
}

# dv_pack_game ARCH NAME-SUFFIX: the game built in build/ARCH/samples/Game,
# with its data, in OUT/Dravnix-Game-<version>-SUFFIX.zip.
dv_pack_game() {
  local arch=$1 suffix=$2 dir=$DV_BUILD/$1 game=$DV_BUILD/$1/samples/Game version name stage f rc
  for f in "$dir/version.txt" "$game/Game.exe" "$game/zlib1.dll"; do
    [ -f "$f" ] || { echo "Missing $f: build the $arch game first" >&2; return 1; }
  done
  compgen -G "$game/data/*.zip" >/dev/null || { echo "Missing $game/data/*.zip" >&2; return 1; }
  version=$(tr -d '\r\n' <"$dir/version.txt")
  name=Dravnix-Game-$version-$suffix
  stage=$(mktemp -d) || return 1
  mkdir -p "$stage/$name/data"
  cp "$game/Game.exe" "$game/zlib1.dll" "$stage/$name/" && cp "$game"/data/*.zip "$stage/$name/data/" ||
    { rm -rf "$stage"; return 1; }
  sed -e "s/@VERSION@/$version/; s/@ARCH@/$suffix/" -e 's/\r*$/\r/' \
    "$DV_ROOT/release/Game-README.txt" >"$stage/$name/README.txt"
  rm -f "$out/$name.zip"
  (cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  rc=$?
  rm -rf "$stage"
  [ $rc = 0 ] || { echo "Could not write $out/$name.zip" >&2; return 1; }
  dv_say "$out/$name.zip ($(stat -c %s "$out/$name.zip") bytes)"
}

mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
dv_pack_game x86_64 win64 || exit 1
dv_pack_game i686 win32 || exit 1
[ $game_only = 1 ] && exit 0
dv_pack x86_64 win64 || exit 1
dv_pack i686 win32 || exit 1
dv_build_reference || exit 1
dv_pack_sdk x86_64 win64 64 || { rm -rf "$reference"; exit 1; }
dv_pack_sdk i686 win32 32 || { rm -rf "$reference"; exit 1; }
rm -rf "$reference"
