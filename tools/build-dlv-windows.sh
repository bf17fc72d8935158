#!/usr/bin/env bash
# Cross-builds dlv.exe, the Go debugger, for windows/amd64 from the next Debian release's source
# package delve, for the 64-bit end-to-end tests under wine64:
#   OUTDIR/dlv/amd64/dlv.exe
# delve has no windows/386 (its native backend has no such files), so there is one width only.
# Everything comes through a private apt (tools/next-release-apt.sh): the source package and the Go
# library -dev packages of its Build-Depends and theirs (fetched with `apt-get download`, unpacked
# with dpkg-deb -x, never installed), laid out as a GOPATH: the build is offline, in GOPATH mode.
# Debian builds delve for Linux only, so the libraries it uses on Windows alone are added by name,
# and golang.org/x/sys/windows (which the -dev package leaves out) is the copy the Go source vendors.
# The host Go is the one tools/build-go-windows.sh unpacks into OUTDIR/host-go (run first). The
# result is cached: a second run with the same source version does nothing. It is never packaged.
#
# Usage: tools/build-dlv-windows.sh OUTDIR
set -euo pipefail

out_arg=${1:?usage: build-dlv-windows.sh OUTDIR}
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)
dest="$out/dlv"
stamp="$dest/.kelto-built"
work="$out/dlv-work"
source_pkg=delve
# What delve imports on Windows only (its Linux build does not need them, so they are no Build-Depends).
windows_dev_pkgs=(golang-github-mattn-go-colorable-dev golang-github-inconshreveable-mousetrap-dev)
source "$(dirname "$0")/next-release-apt.sh"

unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOAMD64 GOTOOLCHAIN GOWORK CC CXX
host_root="$out/host-go/usr/lib/go-1.24"
[ -x "$host_root/bin/go" ] || { echo "build-dlv-windows: no host Go in $out/host-go: run tools/build-go-windows.sh $out_arg first" >&2; exit 1; }
export PATH="$host_root/bin:$PATH"

# One builder at a time per OUTDIR.
if [ -z "${KELTO_DLV_LOCKED:-}" ]; then
  KELTO_DLV_LOCKED=1 exec flock "$out/.kelto-dlv-lock" bash "$0" "$out"
fi

kelto_next_release_apt "$out/next-release-apt"
version=$(kelto_next_version source "$source_pkg")
[ -n "$version" ] || { echo "build-dlv-windows: no source of $source_pkg in $next_suite" >&2; exit 1; }
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$dest/amd64/dlv.exe" ]; then
  echo "build-dlv-windows: delve $version already built in $dest"
  exit 0
fi

start=$(date +%s)
rm -rf "$work"
mkdir -p "$work/files" "$work/debs"
log="$work/source.log"
: >"$log"
(cd "$work/files" && apt-get "${next_apt_opts[@]}" source -q --download-only "$source_pkg=$version") >>"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
dsc=$(find "$work/files" -maxdepth 1 -name '*.dsc' | head -n 1)
[ -n "$dsc" ] || { cat "$log" >&2; echo "build-dlv-windows: $source_pkg $version not fetched" >&2; exit 1; }
# The import path delve's own packages use, in the first GOPATH entry.
gopath="$work/gopath"
tree="$gopath/src/github.com/go-delve/delve"
mkdir -p "$(dirname "$tree")"
dpkg-source -x "$dsc" "$tree" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
[ -d "$tree/cmd/dlv" ] || { echo "build-dlv-windows: $source_pkg $version has no cmd/dlv" >&2; exit 1; }

# The golang-*-dev packages of the Build-Depends, and the golang-*-dev packages they depend on.
build_deps=$(apt-cache "${next_apt_opts[@]}" showsrc "$source_pkg" |
             awk -v v="$version" '/^Version: / { keep = ($2 == v) } keep && /^Build-Depends: / { sub(/^Build-Depends: /, ""); print }' |
             tr ',' '\n' | sed -E 's/^[[:space:]]*([^[:space:](]+).*/\1/' | grep -E '^golang-.*-dev$' | sort -u)
[ -n "$build_deps" ] || { echo "build-dlv-windows: $source_pkg $version names no golang-*-dev Build-Depends" >&2; exit 1; }
# shellcheck disable=SC2086 # one package name a word
dev_pkgs=$(apt-cache "${next_apt_opts[@]}" depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
             --no-replaces --no-enhances $build_deps "${windows_dev_pkgs[@]}" 2>>"$log" | grep -E '^golang-.*-dev$' | sort -u)
# shellcheck disable=SC2086
(cd "$work/debs" && apt-get "${next_apt_opts[@]}" download -q $dev_pkgs) >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
dev="$work/dev"
for d in "$work/debs"/*.deb; do dpkg-deb -x "$d" "$dev"; done
rm -rf "$work/debs"
sys_windows="$host_root/src/cmd/vendor/golang.org/x/sys/windows"
[ -d "$sys_windows" ] || { echo "build-dlv-windows: the host Go vendors no golang.org/x/sys/windows" >&2; exit 1; }
mkdir -p "$gopath/src/golang.org/x/sys"
cp -rL "$sys_windows" "$gopath/src/golang.org/x/sys/windows"

stage="$dest.partial"
rm -rf "$stage"
mkdir -p "$stage/amd64"
(cd "$tree" && GO111MODULE=off GOPROXY=off GOOS=windows GOARCH=amd64 CGO_ENABLED=0 GOTOOLCHAIN=local \
   GOPATH="$gopath:$dev/usr/share/gocode" GOCACHE="$work/gocache" go build -trimpath -o "$stage/amd64/dlv.exe" ./cmd/dlv)
[ -f "$stage/amd64/dlv.exe" ] || { echo "build-dlv-windows: dlv.exe missing" >&2; exit 1; }
printf '%s\n' "$version" >"$stage/.kelto-built"
rm -rf "$dest"
mv "$stage" "$dest"
rm -rf "$work"
echo "build-dlv-windows: built delve $version for windows/amd64 in $dest ($(($(date +%s) - start)) s)"
