#!/usr/bin/env bash
# Cross-builds gopls.exe, the Go language server, for windows/386 and windows/amd64 from the next
# Debian release's source package gopls, for the end-to-end tests under Wine:
#   OUTDIR/gopls/386/gopls.exe and OUTDIR/gopls/amd64/gopls.exe
# Everything comes through a private apt (tools/next-release-apt.sh): the source package, the Go
# library -dev packages its build needs (fetched with `apt-get download`, unpacked with dpkg-deb -x,
# never installed) and golang.org/x/sys from its source package (the -dev package leaves out
# windows/). A private go.mod points every module at those unpacked trees: the build is offline.
# The host Go is the one tools/build-go-windows.sh unpacks into OUTDIR/host-go (run first). The
# result is cached: a second run with the same source version does nothing.
#
# Usage: tools/build-gopls-windows.sh OUTDIR
set -euo pipefail

out_arg=${1:?usage: build-gopls-windows.sh OUTDIR}
mkdir -p "$out_arg"
out=$(cd "$out_arg" && pwd)
dest="$out/gopls"
stamp="$dest/.kelto-built"
work="$out/gopls-work"
source_pkg=gopls
# The libraries gopls builds on (its Build-Depends and theirs).
dev_pkgs=(golang-golang-x-mod-dev golang-golang-x-sync-dev golang-golang-x-text-dev golang-golang-x-vuln-dev
          golang-gopkg-yaml.v3-dev golang-honnef-go-tools-dev golang-mvdan-gofumpt-dev golang-mvdan-xurls-dev
          golang-github-burntsushi-toml-dev golang-golang-x-exp-dev golang-github-google-go-cmp-dev)
source "$(dirname "$0")/next-release-apt.sh"

unset GOOS GOARCH GOROOT GOPATH GOFLAGS GOBIN GOEXPERIMENT GO386 GOAMD64 GOTOOLCHAIN GOWORK CC CXX
host_root="$out/host-go/usr/lib/go-1.24"
[ -x "$host_root/bin/go" ] || { echo "build-gopls-windows: no host Go in $out/host-go: run tools/build-go-windows.sh $out_arg first" >&2; exit 1; }
export PATH="$host_root/bin:$PATH"

kelto_next_release_apt "$out/next-release-apt"
version=$(kelto_next_version source "$source_pkg")
[ -n "$version" ] || { echo "build-gopls-windows: no source of $source_pkg in $next_suite" >&2; exit 1; }
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] &&
   [ -f "$dest/386/gopls.exe" ] && [ -f "$dest/amd64/gopls.exe" ]; then
  echo "build-gopls-windows: gopls $version already built in $dest"
  exit 0
fi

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
sys_version=$(kelto_next_version source golang-golang-x-sys)
unpack_source golang-golang-x-sys "$sys_version"

dev="$work/dev"
rm -rf "$dev" "$work/debs"
mkdir -p "$dev" "$work/debs"
(cd "$work/debs" && apt-get "${next_apt_opts[@]}" download -q "${dev_pkgs[@]}") >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
for d in "$work/debs"/*.deb; do dpkg-deb -x "$d" "$dev"; done
rm -rf "$work/debs"

# Every module at hand, by the path its go.mod declares: the -dev trees, x/sys, the telemetry module
# the source package carries, and x/tools itself (the source tree is its root).
modfile="$work/gopls.mod"
{
  echo "module golang.org/x/tools/gopls"
  # The go line of gopls's own go.mod decides language and GODEBUG defaults.
  grep -m1 '^go ' "$tree/gopls/go.mod"
  find "$dev/usr/share/gocode/src" "$src_dir/golang-golang-x-sys" "$tree/debian/go/src" -name go.mod -not -path '*/testdata/*' |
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

stage="$dest.partial"
rm -rf "$stage"
upstream=${version#*:}
upstream=${upstream%%[+-]*}
for arch in 386 amd64; do
  mkdir -p "$stage/$arch"
  (cd "$tree/gopls" && GOOS=windows GOARCH=$arch go build -trimpath -ldflags "-X main.version=v$upstream" \
     -o "$stage/$arch/gopls.exe" .)
  [ -f "$stage/$arch/gopls.exe" ] || { echo "build-gopls-windows: gopls.exe for $arch missing" >&2; exit 1; }
done
printf '%s\n' "$version" >"$stage/.kelto-built"
rm -rf "$dest"
mv "$stage" "$dest"
rm -rf "$src_dir" "$dev"
echo "build-gopls-windows: built gopls $version for windows/386 and windows/amd64 in $dest ($(($(date +%s) - start)) s)"
