#!/usr/bin/env bash
# Checks the plugin-list entry against the packages it names: for "win32" and "x64", every field
# the editor reads is a text; folder-name is "Kelto"; id is the SHA-256 of that package; version
# is the given one and the one in that package's DLL (check-dist.sh looks at the DLL); repository
# ends in the package's own name.
#   check-entry.sh ENTRY_JSON DIST_DIR VERSION
set -euo pipefail
entry=$1 dir=$2 version=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $entry: $*"; exit 1; }

jq -e 'type == "object"' "$entry" >/dev/null 2>&1 || fail "not a JSON object"
for name in win32 x64; do
  case $name in win32) arch=i386 ;; x64) arch=x86-64 ;; esac
  zip=$dir/Kelto-$version-$name.zip
  [ -f "$zip" ] || fail "$name: no package $zip"
  field() { jq -r --arg name "$name" --arg key "$1" '.[$name][$key] | if type == "string" then . else "" end' "$entry"; }
  for key in folder-name display-name version id repository description author homepage; do
    [ -n "$(field "$key")" ] || fail "$name: no text for $key"
  done
  [ "$(field folder-name)" = "Kelto" ] || fail "$name: folder-name is \"$(field folder-name)\""
  [ "$(field id)" = "$(sha256sum "$zip" | cut -d' ' -f1)" ] || fail "$name: id is not the SHA-256 of $(basename "$zip")"
  [ "$(field version)" = "$version" ] || fail "$name: version is \"$(field version)\", not $version"
  report=$(bash "$root/tests/dist/check-dist.sh" "$zip" "$arch" "$(field version)" 2>&1) \
    || fail "$name: the package's DLL: $(tail -n 1 <<<"$report")"
  case $(field repository) in */"Kelto-$version-$name.zip") ;; *) fail "$name: repository names another file" ;; esac
done
echo "ok: $entry: win32 and x64 name their packages' hashes and version $version"
