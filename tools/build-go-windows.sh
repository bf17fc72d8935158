#!/usr/bin/env bash
# Cross-builds Windows Go toolchains for the end-to-end tests under Wine, one Go line at a time
# (tools/next-release-apt.sh names the lines and the Debian suite each comes from: Go 1.24 from the
# next release, Go 1.27 from the testing suite): complete GOROOT trees (bin/go.exe, bin/gofmt.exe,
# pkg/tool/windows_ARCH/*.exe, src/, pkg/include, VERSION):
#   OUTDIR/LINE/goroot-386     windows/386
#   OUTDIR/LINE/goroot-amd64   windows/amd64
# The host Go that builds them comes from that suite's golang-LINE-go and golang-LINE-src
# packages, fetched with `apt-get download` through a private apt (tools/next-release-apt.sh) and
# unpacked with dpkg-deb -x into OUTDIR/LINE/host-go: never installed, the machine's own Go is not
# used. The results are cached: a second run with the same package version does nothing.
#
# Usage: tools/build-go-windows.sh OUTDIR LINE [386|amd64]...   (default: 386)
set -euo pipefail

out_arg=${1:?usage: build-go-windows.sh OUTDIR LINE [386|amd64]...}
go_minor=${2:?usage: build-go-windows.sh OUTDIR LINE [386|amd64]...}
shift 2
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(386)
source "$(dirname "$0")/next-release-apt.sh"
suite=$(kelto_go_line_suite "$go_minor")
mkdir -p "$out_arg/$go_minor"
out=$(cd "$out_arg/$go_minor" && pwd)

# The host toolchain must describe itself, not whatever the caller's environment asks for.
unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOAMD64 GOTOOLCHAIN GOWORK CC CXX

# One builder at a time per OUTDIR (the two suites may ask for their toolchains together).
if [ -z "${KELTO_GO_LOCKED:-}" ]; then
  KELTO_GO_LOCKED=1 exec flock "$out/.kelto-go-lock" bash "$0" "$out_arg" "$go_minor" "${arches[@]}"
fi

# The host Go: the suite's packages, unpacked. Its stamp is the package version.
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
  kelto_suite_apt "$out/suite-apt" "$suite"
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
  # Go deletes files with FileDispositionInformationEx and falls back to the older call where
  # Windows lacks it: Go 1.24 on any answer, Go 1.25 and later on three. Wine 8 answers
  # STATUS_NOT_IMPLEMENTED (0xC0000002), not one of them, so every go build and RemoveAll fails
  # there: the tests' toolchains fall back on it too. Windows 10 has the call: nothing changes there.
  local at="$host_root/src/internal/syscall/windows/at_windows.go"
  if [ -f "$at" ] && grep -q '^[[:space:]]*STATUS_NOT_SUPPORTED: ' "$at"; then
    sed -i 's|^\(\t*\)STATUS_NOT_SUPPORTED:\(.*\)|\1STATUS_NOT_SUPPORTED,\2\n\1NTStatus(0xC0000002): // STATUS_NOT_IMPLEMENTED: Wine 8|' "$at"
    grep -q 'NTStatus(0xC0000002)' "$at" || { echo "build-go-windows: the Wine fallback did not apply to $at" >&2; exit 1; }
    version="$version+wine-fallback"
  fi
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
    386|amd64) dest="$out/goroot-$arch" ;;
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
  # The tools go.exe runs; doc is a tool of its own up to Go 1.24 (later go.exe holds it).
  tools=()
  for t in compile link asm vet buildid cgo pack cover test2json doc; do
    [ -d "$src_root/src/cmd/$t" ] && tools+=("$t")
  done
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
