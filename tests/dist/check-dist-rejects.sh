#!/usr/bin/env bash
# check-dist.sh must turn down a package that is wrong in any one way it checks; each case here
# spoils a good win32 package once.   check-dist-rejects.sh GOOD_WIN32_ZIP VERSION
set -euo pipefail
good=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
check=$(cd "$(dirname "$0")" && pwd)/check-dist.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# rejects NAME ARCH VERSION: the archive in $work/$NAME/pkg.zip must fail the check.
rejects() {
  if bash "$check" "$work/$1/pkg.zip" "$2" "$3" >"$work/$1/out" 2>&1; then
    echo "FAIL: check-dist.sh took a package with $1"
    failures=$((failures + 1))
  fi
}
# spoil NAME: a fresh unpacked copy of the good package in $work/NAME/tree to change.
spoil() { mkdir -p "$work/$1/tree"; unzip -q "$good" -d "$work/$1/tree"; }
pack() { (cd "$work/$1/tree" && zip -q -X -r ../pkg.zip .); }

spoil copy; pack copy
bash "$check" "$work/copy/pkg.zip" i386 "$version" >/dev/null || { echo "FAIL: the good package itself does not pass"; exit 1; }

spoil machine; pack machine; rejects machine x86-64 "$version"
spoil bumped; pack bumped; rejects bumped i386 "${version%.*}.$((${version##*.} + 1))"
# The strings say the version, the fixed record says another: its last dword (product c<<16|d) + 1.
spoil fixed
perl -0777 -pi -e 's/(\xbd\x04\xef\xfe\x00\x00\x01\x00.{12})(.)/$1 . chr(ord($2) + 1)/se' "$work/fixed/tree/Kelto/Kelto.dll"
pack fixed; rejects fixed i386 "$version"
spoil noreadme; rm "$work/noreadme/tree/Kelto/README.md"; pack noreadme; rejects noreadme i386 "$version"
spoil otherlicence; echo "changed" >>"$work/otherlicence/tree/Kelto/LICENSE"; pack otherlicence; rejects otherlicence i386 "$version"
spoil toplevel; mv "$work/toplevel/tree/Kelto/Kelto.dll" "$work/toplevel/tree/"; pack toplevel; rejects toplevel i386 "$version"
spoil extra; touch "$work/extra/tree/Kelto/Kelto.pdb"; pack extra; rejects extra i386 "$version"
spoil noexports; i686-w64-mingw32-objcopy --remove-section=.edata "$work/noexports/tree/Kelto/Kelto.dll" 2>/dev/null \
  || printf 'MZ not a dll' >"$work/noexports/tree/Kelto/Kelto.dll"
pack noexports; rejects noexports i386 "$version"

[ "$failures" -eq 0 ] || exit 1
echo "ok: check-dist.sh turns down a wrong machine, version string, version record, readme, licence, layout, extra file and DLL"
