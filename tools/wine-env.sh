# Sourced by wine-prefix.sh and wine-run.sh: the Wine environment of one build tree.
#   kelto_wine_env BUILD_DIR   sets WINEPREFIX (unless given), WINEARCH, WINEDEBUG, WINEDLLOVERRIDES
#   kelto_wine_check_arch      fails when an existing prefix has the other architecture

# win32 or win64 for a build tree: KELTO_WINEARCH if set, else from the build's CMake configuration,
# else win32 (the plugin's main architecture).
kelto_build_winearch() {
  local build=$1 cpu=""
  if [ -n "${KELTO_WINEARCH:-}" ]; then
    echo "$KELTO_WINEARCH"
    return
  fi
  # CMake keeps the target processor in CMakeFiles/<version>/CMakeSystem.cmake, or in the cache
  # when it was given on the command line.
  cpu=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null | head -n 1)
  if [ -z "$cpu" ] && [ -f "$build/CMakeCache.txt" ]; then
    cpu=$(sed -n 's/^CMAKE_SYSTEM_PROCESSOR:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)
  fi
  case $cpu in
    x86_64|AMD64|amd64) echo win64 ;;
    *) echo win32 ;;
  esac
}

kelto_wine_env() {
  local build=$1
  export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
  WINEARCH=$(kelto_build_winearch "$build")
  case $WINEARCH in
    win32|win64) ;;
    *) echo "wine: unknown architecture $WINEARCH (win32 or win64)" >&2; exit 2 ;;
  esac
  export WINEARCH
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

# system.reg records the architecture a prefix was made with ("#arch=win32").
kelto_wine_check_arch() {
  local reg="$WINEPREFIX/system.reg" have
  [ -f "$reg" ] || return 0
  have=$(sed -n 's/^#arch=//p' "$reg" | head -n 1)
  if [ -n "$have" ] && [ "$have" != "$WINEARCH" ]; then
    echo "wine: $WINEPREFIX is a $have prefix, this build needs $WINEARCH; remove it to have it made again" >&2
    exit 2
  fi
}
