#!/usr/bin/env bash
# The two packages for the editor's plugins folder, built from build/ (preset win32) and build-x64/
# (preset x64), each checked after it is written:
#   dist/Kelto-<version>-win32.zip, dist/Kelto-<version>-x64.zip   holding Kelto/Kelto.dll, LICENSE, README.md
#   dist/pluginList-entry.json   the editor's plugin-list record for each of them ("win32", "x64"):
#     its SHA-256 as id, its version, its download address under KELTO_RELEASE_SITE (the project's
#     address, which the release sets; a placeholder otherwise)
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

site=${KELTO_RELEASE_SITE:-https://kelto.example.invalid}
site=${site%/}
# record NAME: the plugin-list record of the package NAME.
record() {
  local zip="$out/Kelto-$version-$1.zip"
  jq -n --arg version "$version" --arg id "$(sha256sum "$zip" | cut -d' ' -f1)" \
    --arg repository "$site/releases/download/v$version/Kelto-$version-$1.zip" --arg homepage "$site" \
    '{"folder-name": "Kelto", "display-name": "Kelto", version: $version, id: $id, repository: $repository,
      description: "Go programming for Notepad++: go fmt, test, install and run, completion, errors marked as you type (gopls or gocode)",
      author: "The Kelto developers", homepage: $homepage}'
}
entry=$out/pluginList-entry.json
jq -n --argjson win32 "$(record win32)" --argjson x64 "$(record x64)" '{win32: $win32, x64: $x64}' >"$entry.partial"
bash tests/dist/check-entry.sh "$entry.partial" "$out" "$version"
mv "$entry.partial" "$entry"
echo "dist: wrote $entry"
bash tests/dist/check-entry-rejects.sh "$entry" "$out" "$version"
