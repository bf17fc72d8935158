#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, only when it is missing.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
have cmake || need+=(cmake)
have make || need+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
pkg_installed wine32:i386 || need+=(wine32:i386 wine)
have go || need+=(golang-go)
[ -d /usr/share/go-1.19/src ] || [ -d /usr/lib/go/src ] || need+=(golang-go)
have zip || need+=(zip)
have unzip || need+=(unzip)

[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
case " ${need[*]} " in *wine32*) $sudo dpkg --add-architecture i386 ;; esac
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
