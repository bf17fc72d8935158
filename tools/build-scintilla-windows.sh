#!/usr/bin/env bash
# Cross-builds the editing component the editor's views are made of, for the stand-in editor of the
# tests and the demo: Scintilla.dll (it registers the window class "Scintilla") and lexilla.dll
# beside it (the lexers, for the colours of Go in the demo), for 32-bit and 64-bit Windows:
#   OUTDIR/i686/Scintilla.dll, OUTDIR/i686/lexilla.dll, OUTDIR/x86_64/...
# Both come from the next Debian release's source package scite, whose tarball carries scintilla/
# and lexilla/ beside SciTE. It is fetched through a private apt (tools/next-release-apt.sh), never
# installed, and built with the upstream makefiles and the mingw-w64 -posix compilers; the C++
# runtime is linked in, so the DLLs need only system DLLs. The result is cached: a second run with
# the same source version does nothing.
#
# Usage: tools/build-scintilla-windows.sh OUTDIR [i686|x86_64 ...]   (default: both)
set -euo pipefail

out_arg=${1:?usage: build-scintilla-windows.sh OUTDIR [i686|x86_64 ...]}
shift
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)
for arch in "${arches[@]}"; do
  case $arch in
    i686|x86_64) ;;
    *) echo "build-scintilla-windows: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
  esac
done
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)
work="$out/work"
source_pkg=scite
jobs=${JOBS:-$(nproc)}
source "$(dirname "$0")/next-release-apt.sh"

# The component keeps to the release after the machine's own whatever suite the Go line is taken
# from (KELTO_NEXT_SUITE): Debian's testing suite serves no scite source. KELTO_SCINTILLA_SUITE
# names another.
KELTO_NEXT_SUITE=${KELTO_SCINTILLA_SUITE:-}
kelto_next_release_apt "$out/next-release-apt"
version=$(kelto_next_version source "$source_pkg")
[ -n "$version" ] || { echo "build-scintilla-windows: no source of $source_pkg in $next_suite" >&2; exit 1; }

built() {
  [ -f "$out/$1/.kelto-built" ] && [ "$(cat "$out/$1/.kelto-built")" = "$version" ] &&
    [ -f "$out/$1/Scintilla.dll" ] && [ -f "$out/$1/lexilla.dll" ]
}
todo=()
for arch in "${arches[@]}"; do built "$arch" || todo+=("$arch"); done
if [ ${#todo[@]} -eq 0 ]; then
  echo "build-scintilla-windows: $source_pkg $version already built for ${arches[*]} in $out"
  exit 0
fi

start=$(date +%s)
rm -rf "$work"
mkdir -p "$work/files"
log="$work/build.log"
: >"$log"
fail() { tail -n 40 "$log" >&2; echo "build-scintilla-windows: $*" >&2; exit 1; }
(cd "$work/files" && apt-get "${next_apt_opts[@]}" source -q --download-only "$source_pkg=$version") >>"$log" 2>&1 ||
  fail "$source_pkg $version not fetched"
tree="$work/src"
dsc=$(find "$work/files" -maxdepth 1 -name '*.dsc' | head -n 1)
if [ -n "$dsc" ]; then
  dpkg-source -x "$dsc" "$tree" >>"$log" 2>&1 || fail "$dsc not unpacked"
else
  # A mirror without the .dsc: the tarball as it is (the distribution's patches are SciTE's own).
  orig=$(find "$work/files" -maxdepth 1 -name '*.orig.tar.*' | head -n 1)
  [ -n "$orig" ] || fail "$source_pkg $version has no tarball"
  mkdir -p "$tree"
  tar -xf "$orig" -C "$tree" --strip-components=1
fi
[ -f "$tree/scintilla/win32/makefile" ] && [ -f "$tree/scintilla/win32/ScintillaWin.cxx" ] &&
  [ -f "$tree/lexilla/src/makefile" ] || fail "$source_pkg $version holds no scintilla/win32 and lexilla/src"

for arch in "${todo[@]}"; do
  triple=$arch-w64-mingw32
  stage="$work/$arch/bin"
  mkdir -p "$stage" "$work/$arch/scintilla" "$work/$arch/lexilla"
  tools=(CXX="$triple-g++-posix" AR="$triple-ar" RANLIB="$triple-ranlib" WINDRES="$triple-windres")
  # The objects of each width in a folder of their own (DIR_O), so one source tree serves both.
  make -C "$tree/scintilla/win32" -j"$jobs" "${tools[@]}" DIR_O="$work/$arch/scintilla" DIR_BIN="$stage" \
    LDFLAGS="-shared -static -static-libgcc -static-libstdc++ -mwindows" "$stage/Scintilla.dll" >>"$log" 2>&1 ||
    fail "Scintilla.dll for $arch did not build"
  # windir is what the makefile takes for a Windows build: the DLL's name, its version resource and
  # undecorated exports.
  make -C "$tree/lexilla/src" -j"$jobs" "${tools[@]}" windir=1 DIR_O="$work/$arch/lexilla" DIR_BIN="$stage" \
    LDFLAGS="-shared -static -static-libgcc -static-libstdc++ -s -mwindows -Wl,--kill-at" "$stage/lexilla.dll" >>"$log" 2>&1 ||
    fail "lexilla.dll for $arch did not build"
  for dll in "$stage/Scintilla.dll" "$stage/lexilla.dll"; do
    imports=$("$triple-objdump" -p "$dll" | awk '/^[[:space:]]+DLL Name:/ { print tolower($3) }')
    if grep -E '^(libstdc\+\+|libgcc|libwinpthread|mingw)' <<<"$imports" >&2; then
      fail "$(basename "$dll") for $arch imports a mingw runtime DLL"
    fi
  done
  printf '%s\n' "$version" >"$stage/.kelto-built"
  rm -rf "${out:?}/$arch"
  mv "$stage" "$out/$arch"
done
rm -rf "$work"
echo "build-scintilla-windows: built Scintilla.dll and lexilla.dll of $source_pkg $version for ${todo[*]} in $out ($(($(date +%s) - start)) s)"
