#!/usr/bin/env bash
# The 64-bit Kelto.dll in build-x64/ (preset x64), its tests under wine64.
#   x64.sh build   configure when needed, then build
#   x64.sh test    build, make the win64 prefix once, run the whole ctest suite
#   x64.sh bench   build and run the gopls benchmark, against the windows/amd64 gopls.exe (the
#                  one the README tells users to install, also for the 32-bit editor), and the
#                  debugger's, with the fake and the real dlv.exe; both run, either missing fails
# The e2e tests run the 64-bit suite's Go line, the next Debian release's Go 1.24 and gopls 0.16:
# the windows/amd64 go.exe and gopls.exe that tools/build-go-windows.sh and
# tools/build-gopls-windows.sh make in build/go/1.24 (KELTO_GO_DIR for build/go), and the
# windows/amd64 dlv.exe that tools/build-dlv-windows.sh builds beside them with that line's host Go.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build-x64
go_dir=${KELTO_GO_DIR:-build/go}
go_line=1.24
jobs=${JOBS:-$(nproc)}
ctest_jobs=${CTEST_JOBS:-$(n=$(nproc); [ "$n" -gt 8 ] && n=8; echo "$n")}

bash tools/setup.sh

build_x64() {
  [ -f "$build/CMakeCache.txt" ] || cmake --preset x64 >/dev/null
  cmake --build "$build" -j"$jobs"
}

# The line's tree is shared read-only; the build caches go.exe writes stay per build tree, so the
# two suites may run at the same time under their own wineservers.
link_go() {
  bash tools/build-go-windows.sh "$go_dir" "$go_line" amd64
  bash tools/build-gopls-windows.sh "$go_dir" "$go_line" amd64
  # dlv.exe, the debugger's (windows/amd64 only: delve has no windows/386), in the line's folder.
  bash tools/build-dlv-windows.sh "$go_dir/$go_line"
  local line
  mkdir -p "$build/go"
  line=$(realpath --relative-to="$build/go" "$go_dir/$go_line")
  if [ "$(readlink "$build/go/$go_line" 2>/dev/null)" != "$line" ]; then
    rm -f "$build/go/$go_line"
    ln -s "$line" "$build/go/$go_line"
  fi
}

case ${1:-test} in
  build)
    build_x64
    ;;
  test)
    build_x64
    link_go
    bash tools/wine-prefix.sh "$build"
    ctest --test-dir "$build" -j"$ctest_jobs" --output-on-failure --repeat until-pass:3
    ;;
  bench)
    [ -f "$build/CMakeCache.txt" ] || cmake --preset x64 >/dev/null
    cmake --build "$build" -j"$jobs" --target bench_gopls bench_debug
    link_go
    missed=0
    bash tools/wine-run.sh "$build" "$build/bench_gopls.exe" || missed=1
    echo "== bench_debug.exe (64-bit)"
    bash tools/wine-run.sh "$build" "$build/bench_debug.exe" || missed=1
    exit "$missed"
    ;;
  *)
    echo "usage: x64.sh build|test|bench" >&2
    exit 2
    ;;
esac
