#!/usr/bin/env bash
# The two packages for the editor's plugins folder, built from build/ (preset win32) and build-x64/
# (preset x64), each checked after it is written:
#   dist/Kelto-<version>-win32.zip, dist/Kelto-<version>-x64.zip   holding Kelto/Kelto.dll, LICENSE, README.md
# The version is resources/resource.h's, the one the version resource is compiled from.
#   dist.sh [OUTDIR]   (default dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${1:-dist}
jobs=${JOBS:-$(nproc)}

define() { sed -n "s/^#define $1 //p" resources/resource.h | head -n 1; }
version=$(define KELTO_VERSION_TEXT | tr -d '"')
numbers=$(define KELTO_VERSION_NUMBERS | tr -d ' ')
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "dist: no four-part KELTO_VERSION_TEXT in resources/resource.h" >&2; exit 1; }
[ "${numbers//,/.}" = "$version" ] || { echo "dist: KELTO_VERSION_NUMBERS $numbers and KELTO_VERSION_TEXT $version differ" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"

# package PRESET BUILD_DIR NAME ARCH
package() {
  local preset=$1 build=$2 name=$3 arch=$4
  [ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build "$build" --target Kelto -j"$jobs"
  local dir="$stage/$name" zip="$out/Kelto-$version-$name.zip"
  mkdir -p "$dir/Kelto"
  cp "$build/Kelto.dll" LICENSE README.md "$dir/Kelto/"
  rm -f "$zip.partial"
  (cd "$dir" && zip -q -X -r - Kelto) >"$zip.partial"
  bash tests/dist/check-dist.sh "$zip.partial" "$arch" "$version"
  mv "$zip.partial" "$zip"
  echo "dist: wrote $zip"
}

package win32 build win32 i386
package x64 build-x64 x64 x86-64
# The check itself: it must turn down archives that are wrong in each way it looks at.
bash tests/dist/check-dist-rejects.sh "$out/Kelto-$version-win32.zip" "$version"
