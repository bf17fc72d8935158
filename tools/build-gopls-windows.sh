#!/usr/bin/env bash
# Cross-builds gopls.exe, the Go language server, for windows/386 and windows/amd64 from the
# distribution's source package golang-golang-x-tools, for the end-to-end tests under Wine:
#   OUTDIR/gopls/386/gopls.exe and OUTDIR/gopls/amd64/gopls.exe
# The source comes through `apt-get source` with a private deb-src list made from this machine's own
# apt sources and a private apt state, so the machine's apt configuration is left as it was. The
# libraries gopls needs are the distribution's -dev packages (tools/setup.sh installs them); the
# build runs in GOPATH mode over /usr/share/gocode. The result is cached: a second run with the same
# source version does nothing.
#
# Usage: tools/build-gopls-windows.sh OUTDIR
set -euo pipefail

out_arg=${1:?usage: build-gopls-windows.sh OUTDIR}
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)
dest="$out/gopls"
stamp="$dest/.kelto-built"
work="$out/gopls-work"
source_pkg=golang-golang-x-tools

unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOTOOLCHAIN GOWORK CC CXX

# The private apt state: a deb-src entry for every deb entry the machine's own sources have.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
rm -f "$apt_dir/sources.list.d/"*
if [ -f /etc/apt/sources.list ]; then
  sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822: a stanza's Types line names deb (perhaps beside deb-src); the copy asks for deb-src only.
  sed -E 's/^Types:.*\bdeb\b.*$/Types: deb-src/I' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=true"
)

# The version the distribution offers decides whether the cached build still stands.
version_of() {
  apt-cache "${apt_opts[@]}" showsrc "$source_pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
}
version=$(version_of || true)
if [ -z "$version" ]; then
  apt-get "${apt_opts[@]}" update -q >/dev/null
  version=$(version_of)
fi
[ -n "$version" ] || { echo "build-gopls-windows: no source of $source_pkg in the machine's apt sources" >&2; exit 1; }

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] &&
   [ -f "$dest/386/gopls.exe" ] && [ -f "$dest/amd64/gopls.exe" ]; then
  echo "build-gopls-windows: gopls from $source_pkg $version already built in $dest"
  exit 0
fi

start=$(date +%s)
src_dir="$work/src"
rm -rf "$src_dir"
mkdir -p "$src_dir"
(
  cd "$src_dir"
  # What apt and dpkg-source say on the way (an unsandboxed download, an unchecked signature of the
  # distribution's own archive) goes to a log; a failure still stops the script.
  apt-get "${apt_opts[@]}" source -q --download-only "$source_pkg=$version" >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; exit 1; }
  # Unpacking applies the distribution's own patches.
  dpkg-source -x ./*.dsc tree >>"$work/source.log" 2>&1 || { cat "$work/source.log" >&2; exit 1; }
)
tree="$src_dir/tree"
[ -d "$tree/gopls" ] || { echo "build-gopls-windows: $source_pkg $version has no gopls folder" >&2; exit 1; }

# GOPATH mode: the tree is golang.org/x/tools, the rest comes from the distribution's shared tree.
gopath="$work/gopath"
rm -rf "$gopath"
mkdir -p "$gopath/src/golang.org/x"
ln -s "$tree" "$gopath/src/golang.org/x/tools"
# gopls/ is its own module in the upstream tree; in GOPATH mode it is a package of x/tools.
export GOPATH="$gopath:/usr/share/gocode"
export GO111MODULE=off CGO_ENABLED=0 GOFLAGS= GOPROXY=off
export GOCACHE="$work/gocache"

stage="$dest.partial"
rm -rf "$stage"
for arch in 386 amd64; do
  mkdir -p "$stage/$arch"
  GOOS=windows GOARCH=$arch go build -trimpath -o "$stage/$arch/gopls.exe" golang.org/x/tools/gopls
  [ -f "$stage/$arch/gopls.exe" ] || { echo "build-gopls-windows: gopls.exe for $arch missing" >&2; exit 1; }
done
printf '%s\n' "$version" >"$stage/.kelto-built"
rm -rf "$dest"
mv "$stage" "$dest"
rm -rf "$src_dir" "$gopath"
echo "build-gopls-windows: built gopls from $source_pkg $version for windows/386 and windows/amd64 in $dest ($(($(date +%s) - start)) s)"
