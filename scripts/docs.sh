#!/usr/bin/env bash
# Generates the API reference (HTML) from the comments of the public headers
# with Doxygen and docs/Doxyfile, together with the pages of docs/ that go
# with the engine (DV_DOC_PAGES in scripts/lib.sh) where they exist.
# Any Doxygen warning (an undocumented public member, a broken reference)
# fails the run, so the reference cannot fall behind the headers unnoticed.
# Options: --out DIR  write the reference to DIR (default build/docs); its
#                     entry point is DIR/index.html
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

out=$DV_BUILD/docs
while [ $# -gt 0 ]; do
  case $1 in
    --out) [ $# -ge 2 ] || { echo "--out needs a folder" >&2; exit 2; }; out=$2; shift ;;
    *) echo "Usage: $0 [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done

dv_install_packages || exit 1

# A marker file tells a folder this script wrote (and may empty) from any
# other: a folder that holds other files is never cleared.
marker=.dravnix-reference
mkdir -p "$out" && out=$(cd "$out" && pwd) || { echo "Cannot create $out" >&2; exit 1; }
if [ -n "$(ls -A "$out")" ]; then
  if [ ! -f "$out/$marker" ]; then
    echo "$out holds other files: give an empty or new folder to --out" >&2
    exit 1
  fi
  find "$out" -mindepth 1 -delete || exit 1
fi
: >"$out/$marker"

version=$(sed -n 's/^project(Dravnix VERSION \([0-9.]*\).*/\1/p' "$DV_ROOT/CMakeLists.txt")

# Settings that depend on this run come after the Doxyfile and override it.
extra=(
  "PROJECT_NUMBER = $version"
  "OUTPUT_DIRECTORY = $(dirname "$out")"
  "HTML_OUTPUT = $(basename "$out")"
)
for page in "${DV_DOC_PAGES[@]}"; do
  [ -f "$DV_ROOT/docs/$page.md" ] && extra+=("INPUT += docs/$page.md")
done
[ -f "$DV_ROOT/docs/getting-started.md" ] && extra+=("ENABLED_SECTIONS += getting_started")

log=$(mktemp) || exit 1
dv_say "generating the API reference into $out"
(cd "$DV_ROOT" && { cat docs/Doxyfile; printf '%s\n' "${extra[@]}"; } | doxygen - 2>"$log")
rc=$?
# Doxygen fails on a warning itself (WARN_AS_ERROR); anything else it says on
# stderr (a missing input, a bad setting) fails the run too.
if [ $rc -ne 0 ] || [ -s "$log" ]; then
  cat "$log" >&2
  rm -f "$log"
  echo "The API reference has warnings (doxygen exit code $rc): see above" >&2
  exit 1
fi
rm -f "$log"
dv_say "API reference: $out/index.html"
