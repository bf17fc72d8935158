#!/usr/bin/env bash
# Inspects a built Kelto.dll: machine type, exactly the six exports, imports of system DLLs only,
# and the version resource's strings.   check-dll.sh DLL OBJDUMP ARCH(i386|x86-64)
set -euo pipefail
dll=$1 objdump=$2 arch=$3
fail() { echo "FAIL: $*"; exit 1; }
headers=$("$objdump" -p "$dll")

case $arch in
  i386)   grep -q 'file format pei-i386' <<<"$headers" || fail "not a PE32 i386 file" ;;
  x86-64) grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 file" ;;
esac
grep -q 'DLL' <<<"$headers" || fail "not marked as a DLL"

# Exports: the names between "[Ordinal/Name Pointer] Table" and the next blank line.
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on&&NF==0{on=0} on{print $NF}' <<<"$headers" | sort | tr '\n' ' ')
[ "$exports" = "beNotified getFuncsArray getName isUnicode messageProc setInfo " ] || fail "exports are: $exports"

imports=$(grep -E '^\s+DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u | tr '\n' ' ')
for lib in $imports; do
  case $lib in
    libstdc++*|libgcc*|libwinpthread*|mingw*) fail "imports a mingw runtime DLL: $lib" ;;
  esac
done
echo "imports: $imports"

# The version strings are UTF-16 in the resource section.
strings_le=$(strings -el "$dll")
for want in "go programming language plugin for notepad++" "1.2.0.0" "Kelto.dll" "Kelto"; do
  grep -qxF "$want" <<<"$strings_le" || fail "version resource lacks \"$want\""
done
for key in FileDescription FileVersion ProductVersion InternalName ProductName OriginalFilename; do
  grep -qxF "$key" <<<"$strings_le" || fail "version resource lacks the key $key"
done
# The binary FILEVERSION / PRODUCTVERSION: 1.2.0.0 is dwords 0x00010002 0x00000000 after the signature.
od -An -tx1 -v "$dll" | tr -d ' \n' | grep -q 'bd04effe0000010002000100000000000200010000000000' \
  || fail "the fixed version record is not 1.2.0.0"
echo "ok: $dll ($arch) exports the six names, links no mingw runtime DLL, version 1.2.0.0"
