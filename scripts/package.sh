#!/usr/bin/env bash
# Builds both Windows programs and packs each into a zip that a Windows user
# unpacks and runs: dist/Dravnix-<version>-win64.zip and -win32.zip, each a
# folder of the same name with the program, the matching zlib1.dll, a sample
# Settings.ini and a README.txt (the files in release/). The version is the
# CMake project version, which the build writes to version.txt.
# Options: --pack-only  pack the programs already built in build/ (no build)
#          --out DIR    write the zips to DIR instead of dist/
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

build=1
out=$DV_ROOT/dist
while [ $# -gt 0 ]; do
  case $1 in
    --pack-only) build=0 ;;
    --out) [ $# -ge 2 ] || { echo "--out needs a folder" >&2; exit 2; }; out=$2; shift ;;
    *) echo "Usage: $0 [--pack-only] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ $build = 1 ]; then
  dv_install_packages || exit 1
  dv_say "building x86_64"
  dv_build x86_64 IsThePointerAlive || exit 1
  dv_say "building i686"
  dv_build i686 IsThePointerAlive || exit 1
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

mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
dv_pack x86_64 win64 || exit 1
dv_pack i686 win32 || exit 1
