#!/usr/bin/env bash
# Cross-builds a windows/386 Go toolchain from the distribution's Go sources into OUTDIR/goroot,
# a complete GOROOT tree (bin/go.exe, bin/gofmt.exe, pkg/tool/windows_386/*.exe, src/, pkg/include,
# VERSION) for the end-to-end tests under Wine. The result is cached: a second run with the same
# source Go version does nothing.
#
# Usage: tools/build-go-windows.sh OUTDIR
set -euo pipefail

out_arg=${1:?usage: build-go-windows.sh OUTDIR}
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)

if ! command -v go >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "build-go-windows: installing golang-go"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q golang-go
fi

# The host toolchain must describe itself, not whatever the caller's environment asks for.
unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOTOOLCHAIN GOWORK CC CXX
src_root=$(go env GOROOT)
version=$(head -n 1 "$src_root/VERSION")
dest="$out/goroot"
stamp="$dest/.kelto-built"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  echo "build-go-windows: $version windows/386 already built in $dest"
  exit 0
fi

start=$(date +%s)
stage="$out/goroot.partial"
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/pkg/tool/windows_386" "$stage/pkg/include"

export GOOS=windows GOARCH=386 CGO_ENABLED=0
export GOCACHE="$out/gocache-host"
export GO111MODULE=on GOFLAGS=-mod=vendor GOPROXY=off GOSUMDB=off GOWORK=off
unset GOTMPDIR
tools=(compile link asm vet buildid cgo pack cover test2json doc)
(
  cd "$src_root/src/cmd"
  go build -trimpath -o "$stage/bin/" ./go ./gofmt
  pkgs=()
  for t in "${tools[@]}"; do pkgs+=("./$t"); done
  go build -trimpath -o "$stage/pkg/tool/windows_386/" "${pkgs[@]}"
)
for f in go gofmt; do [ -f "$stage/bin/$f.exe" ] || { echo "build-go-windows: $f.exe missing" >&2; exit 1; }; done
for t in "${tools[@]}"; do
  [ -f "$stage/pkg/tool/windows_386/$t.exe" ] || { echo "build-go-windows: $t.exe missing" >&2; exit 1; }
done

# Real files, not the distribution's symlinks into its shared tree.
cp -rL "$src_root/src" "$stage/src"
cp -rL "$src_root/pkg/include/." "$stage/pkg/include/"
cp -L "$src_root/VERSION" "$stage/VERSION"
chmod -R u+w "$stage"

printf '%s\n' "$version" >"$stage/.kelto-built"
rm -rf "$dest"
mv "$stage" "$dest"
echo "build-go-windows: built $version windows/386 in $dest ($(($(date +%s) - start)) s)"
