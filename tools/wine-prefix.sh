#!/usr/bin/env bash
# Makes a build tree's Wine prefix ready: creates it once (before ctest runs its jobs in parallel),
# keeps its wineserver running so that later program starts take about a second, and has the
# prefix's services started. `stop` ends only this prefix's server.
#   wine-prefix.sh BUILD_DIR [stop]
# The prefix's architecture follows the build (its CMAKE_SYSTEM_PROCESSOR): win32 for i686, win64
# for x86_64. With wine64 installed a prefix made without WINEARCH would be win64, so it is always
# given. KELTO_WINEARCH=win32|win64 overrides the derived value.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
source "$(dirname "$0")/wine-env.sh"
kelto_wine_env "$build"
if [ "${2:-}" = stop ]; then
  wineserver -k 2>/dev/null || true
  exit 0
fi

# One caller at a time (wine-run.sh calls this for every program ctest starts). -o: no Wine process
# started here may inherit the lock.
mkdir -p "$WINEPREFIX"
if [ -z "${KELTO_WINE_LOCKED:-}" ]; then
  KELTO_WINE_LOCKED=1 exec flock -o "$WINEPREFIX/.kelto-lock" bash "$0" "$@"
fi

if [ ! -f "$WINEPREFIX/.kelto-ready" ]; then
  echo "wine: creating the $WINEARCH prefix in $(basename "$build")/wineprefix (once)"
  wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  kelto_wine_check_arch
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  # No crash dialog: a crashing test program must end, not wait for a click.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.kelto-ready"
fi
kelto_wine_check_arch
# Wine 8.0 lacks bcryptprimitives.dll, which every Go 1.22+ program needs at start: the prefix gets
# the project's own (tools/bcryptprimitives), built here with mingw, for each width the prefix runs.
kelto_prng_dll() {
  local cpu=$1 dir=$2 src="$tools/bcryptprimitives/bcryptprimitives.c" dll="$build/bcryptprimitives/$1/bcryptprimitives.dll"
  if [ ! -f "$dll" ] || [ "$src" -nt "$dll" ]; then
    mkdir -p "$(dirname "$dll")"
    "$cpu-w64-mingw32-gcc" -O2 -Wall -Wextra -shared -s -static-libgcc -Wl,--kill-at -o "$dll.partial" "$src" -ladvapi32
    mv "$dll.partial" "$dll"
  fi
  cmp -s "$dll" "$WINEPREFIX/drive_c/windows/$dir/bcryptprimitives.dll" ||
    cp "$dll" "$WINEPREFIX/drive_c/windows/$dir/bcryptprimitives.dll"
}
tools=$(cd "$(dirname "$0")" && pwd)
if [ "$WINEARCH" = win64 ]; then
  kelto_prng_dll x86_64 system32
  kelto_prng_dll i686 syswow64
else
  kelto_prng_dll i686 system32
fi
# A persistent server for this prefix only; it ends by itself when the prefix is idle for long.
# It returns once the server listens: 0 when it started one, 2 when one was running already.
if wineserver -p 600 </dev/null >/dev/null 2>&1; then
  # A new server: start services.exe and the device drivers now, holding nothing of ours. Else the
  # next program would hand them its stdout and stderr, and ctest would wait on that test's pipe
  # until its timeout.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
fi
