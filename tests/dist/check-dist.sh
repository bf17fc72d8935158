#!/usr/bin/env bash
# Unpacks a Kelto package and checks it is what the editor's plugins folder takes: exactly
# Kelto/Kelto.dll, Kelto/LICENSE and Kelto/README.md (the repository's own two files), the DLL of
# the given machine with the six exports and system imports only (tests/plugin/plugin/check-dll.sh),
# and the given version in its version resource, as text and as the fixed numbers.
#   check-dist.sh ZIP ARCH(i386|x86-64) VERSION(a.b.c.d)
set -euo pipefail
zip=$1 arch=$2 version=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $zip: $*"; exit 1; }

case $arch in
  i386)   objdump=i686-w64-mingw32-objdump ;;
  x86-64) objdump=x86_64-w64-mingw32-objdump ;;
  *) fail "unknown machine $arch" ;;
esac
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || fail "not a four-part version: $version"
parts=("${BASH_REMATCH[@]:1}")

files=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ') || fail "not a zip archive"
[ "$files" = "Kelto/Kelto.dll Kelto/LICENSE Kelto/README.md " ] || fail "holds: $files"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
for doc in LICENSE README.md; do
  cmp -s "$unpacked/Kelto/$doc" "$root/$doc" || fail "Kelto/$doc is not the repository's $doc"
done
dll=$unpacked/Kelto/Kelto.dll
report=$(bash "$root/tests/plugin/plugin/check-dll.sh" "$dll" "$objdump" "$arch" 2>&1) || fail "$(tail -n 1 <<<"$report")"

# The string table: each value follows its key among the UTF-16 strings.
for key in FileVersion ProductVersion; do
  value=$(strings -el "$dll" | awk -v key="$key" 'prev == key { print; exit } { prev = $0 }')
  [ "$value" = "$version" ] || fail "$key is \"$value\", not $version"
done
# VS_FIXEDFILEINFO: the signature, the structure version, then file and product version, each as
# two little-endian dwords (a<<16|b, c<<16|d).
le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
pair="$(le16 "${parts[1]}")$(le16 "${parts[0]}")$(le16 "${parts[3]}")$(le16 "${parts[2]}")"
od -An -tx1 -v "$dll" | tr -d ' \n' | grep -q "bd04effe00000100$pair$pair" \
  || fail "the fixed version record is not $version"
echo "ok: $zip: Kelto/Kelto.dll ($arch) $version, LICENSE, README.md"
