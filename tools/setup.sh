#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only when it is missing.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
# The 64-bit DLL (tools/x64.sh) and wine64 to run its tests.
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
have cmake || need+=(cmake)
have make || need+=(make)
# JSON for the plugin (header-only; CMake looks for it and names this package when it is missing).
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
pkg_installed wine32:i386 || need+=(wine32:i386 wine)
pkg_installed wine64 || need+=(wine64)
# The Go toolchains and gopls of the end-to-end tests (tools/build-go-windows.sh,
# tools/build-gopls-windows.sh) come from Debian's packages (the next release's and the testing
# suite's), unpacked into the build tree, never installed: only dpkg-source (for the source
# packages) is needed here.
have dpkg-source || need+=(dpkg-dev)
have zip || need+=(zip)
have unzip || need+=(unzip)
have jq || need+=(jq)  # the plugin-list entry of make dist, written and checked
{ have clang++ && pkg_installed libclang-rt-14-dev; } || need+=(clang libclang-rt-14-dev)  # native build: sanitizers, libFuzzer

[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
case " ${need[*]} " in *wine32*) $sudo dpkg --add-architecture i386 ;; esac
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
