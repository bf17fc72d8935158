#!/usr/bin/env bash
# The 64-bit Kelto.dll in build-x64/ (preset x64), its tests under wine64.
#   x64.sh build   configure when needed, then build
#   x64.sh test    build, make the win64 prefix once, run the whole ctest suite
#   x64.sh bench   build and run the gopls benchmark, against the windows/amd64 gopls.exe (the
#                  one the README tells users to install, also for the 32-bit editor)
# The e2e tests run the windows/amd64 go.exe that tools/build-go-windows.sh makes in
# build/go/goroot-amd64 (KELTO_GO_DIR) and the windows/amd64 gopls.exe of
# tools/build-gopls-windows.sh in the same folder, and the windows/amd64 dlv.exe of
# tools/build-dlv-windows.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build-x64
go_dir=${KELTO_GO_DIR:-build/go}
jobs=${JOBS:-$(nproc)}
ctest_jobs=${CTEST_JOBS:-$(n=$(nproc); [ "$n" -gt 8 ] && n=8; echo "$n")}

bash tools/setup.sh

build_x64() {
  [ -f "$build/CMakeCache.txt" ] || cmake --preset x64 >/dev/null
  cmake --build "$build" -j"$jobs"
}

# The toolchain tree is shared read-only; the build caches go.exe writes stay per build tree, so
# the two suites may run at the same time under their own wineservers.
link_go() {
  bash tools/build-go-windows.sh "$go_dir" amd64
  local goroot
  mkdir -p "$build/go"
  goroot=$(realpath --relative-to="$build/go" "$go_dir/goroot-amd64")
  if [ "$(readlink "$build/go/goroot" 2>/dev/null)" != "$goroot" ]; then
    rm -f "$build/go/goroot"
    ln -s "$goroot" "$build/go/goroot"
  fi
  # gopls.exe for windows/amd64 (the 64-bit suite's language server) sits beside it, and dlv.exe
  # (the debugger, windows/amd64 only: delve has no windows/386).
  bash tools/build-gopls-windows.sh "$go_dir"
  link_shared gopls
  bash tools/build-dlv-windows.sh "$go_dir"
  link_shared dlv
}

# build-x64/go/NAME, a link to the folder NAME of the shared tree.
link_shared() {
  local target
  target=$(realpath --relative-to="$build/go" "$go_dir/$1")
  if [ "$(readlink "$build/go/$1" 2>/dev/null)" != "$target" ]; then
    rm -rf "${build:?}/go/$1"
    ln -s "$target" "$build/go/$1"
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
    cmake --build "$build" -j"$jobs" --target bench_gopls
    link_go
    bash tools/wine-run.sh "$build" "$build/bench_gopls.exe"
    ;;
  *)
    echo "usage: x64.sh build|test|bench" >&2
    exit 2
    ;;
esac
