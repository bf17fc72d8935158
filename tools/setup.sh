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
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
pkg_installed wine32:i386 || need+=(wine32:i386 wine)
pkg_installed wine64 || need+=(wine64)
have go || need+=(golang-go)
[ -d /usr/share/go-1.19/src ] || [ -d /usr/lib/go/src ] || need+=(golang-go)
# The language client's JSON library (header-only; the mingw builds use it from /usr/include too).
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# gopls for the end-to-end tests (tools/build-gopls-windows.sh): its source comes through
# `apt-get source`, the libraries it builds on are the distribution's -dev packages.
have dpkg-source || need+=(dpkg-dev)
for p in golang-github-sergi-go-diff-dev golang-github-yuin-goldmark-dev golang-golang-x-mod-dev \
         golang-golang-x-net-dev golang-golang-x-sync-dev golang-golang-x-sys-dev \
         golang-golang-x-text-dev golang-golang-x-vuln-dev golang-gopkg-yaml.v3-dev \
         golang-honnef-go-tools-dev golang-mvdan-gofumpt-dev golang-mvdan-xurls-dev; do
  pkg_installed "$p" || need+=("$p")
done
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
