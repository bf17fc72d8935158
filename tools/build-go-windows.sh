#!/usr/bin/env bash
# Cross-builds Windows Go toolchains for the end-to-end tests under Wine from the Go of the next
# Debian release (golang-1.24): complete GOROOT trees (bin/go.exe, bin/gofmt.exe,
# pkg/tool/windows_ARCH/*.exe, src/, pkg/include, VERSION):
#   OUTDIR/goroot         windows/386    (the 32-bit suite)
#   OUTDIR/goroot-amd64   windows/amd64  (the 64-bit suite)
# The host Go that builds them comes from that release's golang-1.24-go and golang-1.24-src
# packages, fetched with `apt-get download` through a private apt (tools/next-release-apt.sh) and
# unpacked with dpkg-deb -x into OUTDIR/host-go: never installed, the machine's own Go is not used.
# The results are cached: a second run with the same package version does nothing.
#
# Usage: tools/build-go-windows.sh OUTDIR [386|amd64]...   (default: 386)
set -euo pipefail

out_arg=${1:?usage: build-go-windows.sh OUTDIR [386|amd64]...}
shift
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(386)
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)
go_minor=1.24
source "$(dirname "$0")/next-release-apt.sh"

# The host toolchain must describe itself, not whatever the caller's environment asks for.
unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOAMD64 GOTOOLCHAIN GOWORK CC CXX

# One builder at a time per OUTDIR (the two suites may ask for their toolchains together).
if [ -z "${KELTO_GO_LOCKED:-}" ]; then
  KELTO_GO_LOCKED=1 exec flock "$out/.kelto-go-lock" bash "$0" "$out" "${arches[@]}"
fi

# The host Go: the release's packages, unpacked. Its stamp is the package version.
host="$out/host-go"
host_root="$host/usr/lib/go-$go_minor"
work="$out/go-work"
host_go() {
  if [ -f "$host/.kelto-built" ] && [ -x "$host_root/bin/go" ]; then
    cat "$host/.kelto-built"
    return
  fi
  local start version debs
  start=$(date +%s)
  kelto_next_release_apt "$out/next-release-apt"
  version=$(kelto_next_version "golang-$go_minor-go")
  [ -n "$version" ] || { echo "build-go-windows: no golang-$go_minor-go in $next_suite" >&2; exit 1; }
  debs="$work/debs"
  rm -rf "$debs" "$host"
  mkdir -p "$debs" "$host"
  (cd "$debs" && apt-get "${next_apt_opts[@]}" download -q "golang-$go_minor-go=$version" "golang-$go_minor-src=$version" \
     >"$work/download.log" 2>&1) || { cat "$work/download.log" >&2; exit 1; }
  for d in "$debs"/*.deb; do dpkg-deb -x "$d" "$host"; done
  rm -rf "$debs"
  [ -x "$host_root/bin/go" ] || { echo "build-go-windows: $host_root/bin/go missing after unpacking" >&2; exit 1; }
  printf '%s\n' "$version" >"$host/.kelto-built"
  echo "build-go-windows: unpacked the host Go $version from $next_suite in $host ($(($(date +%s) - start)) s)" >&2
  cat "$host/.kelto-built"
}
host_version=$(host_go)
export PATH="$host_root/bin:$PATH"
src_root=$(go env GOROOT)
version="$(head -n 1 "$src_root/VERSION") ($host_version)"

for arch in "${arches[@]}"; do
  case $arch in
    386) dest="$out/goroot" ;;
    amd64) dest="$out/goroot-amd64" ;;
    *) echo "build-go-windows: unknown architecture $arch (386 or amd64)" >&2; exit 2 ;;
  esac
  stamp="$dest/.kelto-built"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    echo "build-go-windows: $version windows/$arch already built in $dest"
    continue
  fi

  start=$(date +%s)
  stage="$dest.partial"
  rm -rf "$stage"
  tool_dir="$stage/pkg/tool/windows_$arch"
  mkdir -p "$stage/bin" "$tool_dir" "$stage/pkg/include"
  tools=(compile link asm vet buildid cgo pack cover test2json doc)
  (
    export GOOS=windows GOARCH=$arch CGO_ENABLED=0
    export GOCACHE="$out/gocache-host"
    export GO111MODULE=on GOFLAGS=-mod=vendor GOPROXY=off GOSUMDB=off GOWORK=off GOTOOLCHAIN=local
    unset GOTMPDIR
    cd "$src_root/src/cmd"
    go build -trimpath -o "$stage/bin/" ./go ./gofmt
    pkgs=()
    for t in "${tools[@]}"; do pkgs+=("./$t"); done
    go build -trimpath -o "$tool_dir/" "${pkgs[@]}"
  )
  for f in go gofmt; do [ -f "$stage/bin/$f.exe" ] || { echo "build-go-windows: $f.exe missing" >&2; exit 1; }; done
  for t in "${tools[@]}"; do
    [ -f "$tool_dir/$t.exe" ] || { echo "build-go-windows: $t.exe missing" >&2; exit 1; }
  done

  # Real files, not the package's symlinks into its shared tree. The standard library is compiled
  # by go.exe itself on first use, into the tests' build cache.
  cp -rL "$src_root/src" "$stage/src"
  cp -rL "$src_root/pkg/include/." "$stage/pkg/include/"
  cp -L "$src_root/VERSION" "$stage/VERSION"
  # go.env holds the release's defaults (GOPROXY, GOSUMDB, GOTOOLCHAIN=auto); go.exe reads it.
  [ -f "$src_root/go.env" ] && cp -L "$src_root/go.env" "$stage/go.env"
  chmod -R u+w "$stage"

  printf '%s\n' "$version" >"$stage/.kelto-built"
  rm -rf "$dest"
  mv "$stage" "$dest"
  echo "build-go-windows: built $version windows/$arch in $dest ($(($(date +%s) - start)) s)"
done
