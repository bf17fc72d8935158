#!/usr/bin/env bash
# Cross-builds gopls.exe, the Go language server, for the end-to-end tests under Wine, one Go line
# at a time, from the source package gopls of that line's Debian suite (tools/next-release-apt.sh):
#   OUTDIR/LINE/gopls/ARCH/gopls.exe   (ARCH 386 or amd64)
# Everything comes through a private apt of that suite: the source package and the Go library -dev
# packages of its Build-Depends and what they depend on (fetched with `apt-get download`, unpacked
# with dpkg-deb -x, never installed); golang.org/x/sys's windows/, which the -dev package leaves
# out, comes from the line's Go source. A private go.mod points every module at those unpacked trees: the build is
# offline. The host Go is the line's, the one tools/build-go-windows.sh unpacks into
# OUTDIR/LINE/host-go (run first). The result is cached: a second run with the same source version
# does nothing.
#
# Usage: tools/build-gopls-windows.sh OUTDIR LINE [386|amd64]...   (default: 386)
set -euo pipefail

usage="usage: build-gopls-windows.sh OUTDIR LINE [386|amd64]..."
out_arg=${1:?$usage}
go_minor=${2:?$usage}
shift 2
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(386)
source "$(dirname "$0")/next-release-apt.sh"
suite=$(kelto_go_line_suite "$go_minor")
mkdir -p "$out_arg/$go_minor"
out=$(cd "$out_arg/$go_minor" && pwd)
dest="$out/gopls"
work="$out/gopls-work"
source_pkg=gopls

unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOAMD64 GOTOOLCHAIN GOWORK CC CXX
host_root="$out/host-go/usr/lib/go-$go_minor"
[ -x "$host_root/bin/go" ] || { echo "build-gopls-windows: no host Go in $out/host-go: run tools/build-go-windows.sh $out_arg $go_minor first" >&2; exit 1; }
export PATH="$host_root/bin:$PATH"

# One builder at a time per line (the two suites may ask for their builds together).
if [ -z "${KELTO_GOPLS_LOCKED:-}" ]; then
  KELTO_GOPLS_LOCKED=1 exec flock "$out/.kelto-gopls-lock" bash "$0" "$out_arg" "$go_minor" "${arches[@]}"
fi

kelto_suite_apt "$out/suite-apt" "$suite"
version=$(kelto_next_version source "$source_pkg")
[ -n "$version" ] || { echo "build-gopls-windows: no source of $source_pkg in $next_suite" >&2; exit 1; }
# The stamp: the source version and the host Go's (a new Go builds gopls anew).
stamp_text="$version with Go $(cat "$out/host-go/.kelto-built")"
todo=()
for arch in "${arches[@]}"; do
  case $arch in 386|amd64) ;; *) echo "build-gopls-windows: unknown architecture $arch (386 or amd64)" >&2; exit 2 ;; esac
  if [ -f "$dest/$arch/.kelto-built" ] && [ "$(cat "$dest/$arch/.kelto-built")" = "$stamp_text" ] &&
     [ -f "$dest/$arch/gopls.exe" ]; then
    echo "build-gopls-windows: gopls $version windows/$arch already built in $dest/$arch"
  else
    todo+=("$arch")
  fi
done
[ ${#todo[@]} -gt 0 ] || exit 0

start=$(date +%s)
src_dir="$work/src"
rm -rf "$src_dir"
mkdir -p "$src_dir"
log="$work/source.log"
: >"$log"
# A source package, unpacked with the distribution's patches into $src_dir/NAME. apt checks each
# file it fetches against the suite's index; when the mirror lacks the .dsc, the tarballs are
# unpacked and the patch series applied in the same order dpkg-source would.
unpack_source() {
  local pkg=$1 ver=$2 dir="$src_dir/$1" dsc
  mkdir -p "$dir.files"
  (cd "$dir.files" && apt-get "${next_apt_opts[@]}" source -q --download-only "$pkg=$ver") >>"$log" 2>&1 || true
  dsc=$(find "$dir.files" -maxdepth 1 -name '*.dsc' | head -n 1)
  if [ -n "$dsc" ]; then
    dpkg-source -x "$dsc" "$dir" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    return
  fi
  local orig deb
  orig=$(find "$dir.files" -maxdepth 1 -name '*.orig.tar.*' | head -n 1)
  deb=$(find "$dir.files" -maxdepth 1 -name '*.debian.tar.*' | head -n 1)
  [ -n "$orig" ] && [ -n "$deb" ] || { cat "$log" >&2; echo "build-gopls-windows: $pkg $ver not fetched" >&2; exit 1; }
  mkdir -p "$dir"
  tar -xf "$orig" -C "$dir" --strip-components=1
  tar -xf "$deb" -C "$dir"
  if [ -f "$dir/debian/patches/series" ]; then
    local p
    while read -r p _; do
      case $p in ''|'#'*) continue ;; esac
      patch -d "$dir" -p1 -s <"$dir/debian/patches/$p" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    done <"$dir/debian/patches/series"
  fi
}
unpack_source "$source_pkg" "$version"
tree="$src_dir/$source_pkg"
[ -f "$tree/gopls/go.mod" ] || { echo "build-gopls-windows: $source_pkg $version has no gopls module" >&2; exit 1; }
# gopls stops at its start when staticcheck has an analyzer it has not decided on (the testing suite's
# staticcheck can be newer than the one the gopls release was made with): such an analyzer is left
# out, with a line on gopls's standard error, as gopls leaves out the ones it excludes.
audit="$tree/gopls/internal/settings/staticcheck.go"
if grep -q 'settings audit required' "$audit" 2>/dev/null; then
  sed -i -E 's|^([[:space:]]*)panic\((fmt\.Sprintf\(".*settings audit required".*\))\)$|\1log.Print(\2); continue|' "$audit"
  grep -q 'settings audit required.*; continue$' "$audit" || { echo "build-gopls-windows: the staticcheck audit did not change in $audit" >&2; exit 1; }
fi

# The libraries gopls builds on: the Go -dev packages of its Build-Depends and theirs (x/sys among
# them), but x/tools (gopls's own source tree is that module).
build_deps=$(awk '/^#/ { next } /^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
                  on && /^[[:space:]]/ { print; next } { on = 0 }' "$tree/debian/control" |
             tr ',' '\n' | sed -E 's/^[[:space:]]*([^[:space:](|]+).*/\1/' | grep -E '^golang-.*-dev$') || true
[ -n "$build_deps" ] || { echo "build-gopls-windows: $source_pkg $version names no Go library in its Build-Depends" >&2; exit 1; }
# shellcheck disable=SC2086
dev_pkgs=$(apt-cache "${next_apt_opts[@]}" depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
             --no-replaces --no-enhances $build_deps 2>/dev/null | grep -E '^golang-[^[:space:]]*-dev$' |
           grep -v -x golang-golang-x-tools-dev; echo golang-golang-x-sys-dev)
dev_pkgs=$(printf '%s\n' $dev_pkgs | sort -u)
dev="$work/dev"
rm -rf "$dev" "$work/debs"
mkdir -p "$dev" "$work/debs"
# shellcheck disable=SC2086
(cd "$work/debs" && apt-get "${next_apt_opts[@]}" download -q $dev_pkgs) >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
for d in "$work/debs"/*.deb; do dpkg-deb -x "$d" "$dev"; done
rm -rf "$work/debs"
# Debian's x/sys leaves out windows/ (and the testing suite serves no source of it): the Go
# source's own copy, vendored for cmd/go, serves.
sys_dir="$dev/usr/share/gocode/src/golang.org/x/sys"
[ -f "$sys_dir/go.mod" ] || { echo "build-gopls-windows: no golang.org/x/sys in golang-golang-x-sys-dev" >&2; exit 1; }
[ -d "$sys_dir/windows" ] || cp -rL "$host_root/src/cmd/vendor/golang.org/x/sys/windows" "$sys_dir/windows"

# A library unpacked without a go.mod of its own (the source package's debian/go/src and the -dev
# packages are GOPATH trees for Debian's build) becomes a module of the path gopls's go.mod
# requires it by, at gopls's language version (without a go line it would be Go 1.16's).
go_directive=$(grep -m1 '^go ' "$tree/gopls/go.mod")
awk '/^require[[:space:]]*\(/ { on = 1; next } on && /^\)/ { on = 0; next }
     on { print $1 } /^require[[:space:]]+[^(]/ { print $2 }' "$tree/gopls/go.mod" |
  while read -r m; do
    for d in "$tree/debian/go/src/$m" "$dev/usr/share/gocode/src/$m"; do
      if [ -d "$d" ] && [ ! -f "$d/go.mod" ]; then printf 'module %s\n\n%s\n' "$m" "$go_directive" >"$d/go.mod"; fi
    done
  done
# Every module at hand, by the path its go.mod declares: the -dev trees, the telemetry module the
# source package carries, and x/tools itself (the source tree is its root).
modfile="$work/gopls.mod"
{
  echo "module golang.org/x/tools/gopls"
  # The go line of gopls's own go.mod decides language and GODEBUG defaults.
  grep -m1 '^go ' "$tree/gopls/go.mod"
  find "$dev/usr/share/gocode/src" "$tree/debian/go/src" -name go.mod -not -path '*/testdata/*' |
    while read -r m; do
      path=$(sed -n -E 's/^module[[:space:]]+"?([^"[:space:]]+)"?.*/\1/p' "$m" | head -n 1)
      [ -n "$path" ] && printf '%s %s\n' "$path" "$(dirname "$m")"
    done | sort -u -k1,1
  printf '%s %s\n' golang.org/x/tools "$tree"
} | awk 'NR <= 2 { print; next }
        { v = "v0.0.0"; if (match($1, /[.\/]v[0-9]+$/)) v = substr($1, RSTART + 1) ".0.0"
          print "require " $1 " " v; print "replace " $1 " => " $2 }' >"$modfile"

export CGO_ENABLED=0 GOFLAGS="-modfile=$modfile -mod=mod" GOPROXY=off GOSUMDB=off GONOSUMDB=* \
       GOWORK=off GOTOOLCHAIN=local GOPATH="$work/gopath" GOCACHE="$work/gocache"
# A module some old go.mod names (without the pruned graph of go 1.17+) but whose packages the
# build never imports, such as a library's test dependency: go reads its go.mod only to complete the
# module graph. It gets an empty module of that path, nothing more.
stubs="$work/stubs"
rm -rf "$stubs"
for _ in $(seq 1 30); do
  missing=$(cd "$tree/gopls" && GOOS=windows go list -deps . 2>&1 >/dev/null |
            sed -n -E 's/^[[:space:]]*([^@[:space:]]+)@[^:]+: module lookup disabled by GOPROXY=off$/\1/p' | sort -u) || true
  [ -n "$missing" ] || break
  for m in $missing; do
    mkdir -p "$stubs/$m"
    printf 'module %s\n' "$m" >"$stubs/$m/go.mod"
    printf 'replace %s => %s\n' "$m" "$stubs/$m" >>"$modfile"
  done
done

upstream=${version#*:}
upstream=${upstream%%[+-]*}
for arch in "${todo[@]}"; do
  stage="$dest/$arch.partial"
  rm -rf "$stage"
  mkdir -p "$stage"
  (cd "$tree/gopls" && GOOS=windows GOARCH=$arch go build -trimpath -ldflags "-X main.version=v$upstream" \
     -o "$stage/gopls.exe" .)
  [ -f "$stage/gopls.exe" ] || { echo "build-gopls-windows: gopls.exe for $arch missing" >&2; exit 1; }
  printf '%s\n' "$stamp_text" >"$stage/.kelto-built"
  rm -rf "${dest:?}/$arch"
  mv "$stage" "$dest/$arch"
done
rm -rf "$src_dir" "$dev"
echo "build-gopls-windows: built gopls $version for windows/${todo[*]} in $dest ($(($(date +%s) - start)) s)"
