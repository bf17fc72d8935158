#!/usr/bin/env bash
# check-entry.sh must turn down an entry that is wrong in any one way it checks; each case here
# spoils the good entry once.   check-entry-rejects.sh GOOD_ENTRY DIST_DIR VERSION
set -euo pipefail
good=$1 dir=$2 version=$3
check=$(cd "$(dirname "$0")" && pwd)/check-entry.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

bash "$check" "$good" "$dir" "$version" >/dev/null || { echo "FAIL: the good entry itself does not pass"; exit 1; }
# rejects NAME JQ_FILTER: the good entry changed by the filter must fail the check.
rejects() {
  jq "$2" "$good" >"$work/$1.json"
  if bash "$check" "$work/$1.json" "$dir" "$version" >"$work/$1.out" 2>&1; then
    echo "FAIL: check-entry.sh took an entry with $1"
    failures=$((failures + 1))
  fi
}
rejects "the other width's hash" '.win32.id = .x64.id'
rejects "one hex digit changed" '.x64.id |= (if .[0:1] == "0" then "1" else "0" end) + .[1:]'
rejects "another version" ".win32.version = \"${version%.*}.$((${version##*.} + 1))\""
rejects "no author" 'del(.x64.author)'
rejects "another folder" '.win32["folder-name"] = "kelto-go"'
rejects "another file to download" '.x64.repository = .win32.repository'
rejects "no x64 record" 'del(.x64)'

# Entry and expected version agree, but the packages' DLLs say another (copies under the names of
# the bumped version).
bumped="${version%.*}.$((${version##*.} + 1))"
mkdir -p "$work/dll"
for name in win32 x64; do cp "$dir/Kelto-$version-$name.zip" "$work/dll/Kelto-$bumped-$name.zip"; done
jq --arg v "$bumped" '.win32.version = $v | .x64.version = $v' "$good" >"$work/dll.json"
if bash "$check" "$work/dll.json" "$work/dll" "$bumped" >"$work/dll.out" 2>&1 || ! grep -q "DLL" "$work/dll.out"; then
  echo "FAIL: check-entry.sh took a version its packages' DLLs do not carry"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: check-entry.sh turns down a wrong hash, version (also one the DLLs do not carry), folder, download address, and a missing field or record"
