#!/usr/bin/env bash
# Creates the project's Wine prefix once (before ctest runs its jobs in parallel) and keeps its
# wineserver running, so that later program starts take about a second. `stop` ends only this
# prefix's server.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "${2:-}" = stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi
if [ ! -f "$WINEPREFIX/.kelto-ready" ]; then
  echo "wine: creating the prefix in build/wineprefix (once)"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # No crash dialog: a crashing test program must end, not wait for a click.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.kelto-ready"
fi
# A persistent server for this prefix only; it ends by itself when the prefix is idle for long.
(wineserver -p 600 >/dev/null 2>&1 &) || true
