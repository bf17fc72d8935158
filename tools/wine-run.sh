#!/usr/bin/env bash
# Runs a Windows program under a build tree's own Wine prefix:
#   wine-run.sh BUILD_DIR program.exe args...
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
shift
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
