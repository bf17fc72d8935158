#!/usr/bin/env bash
# Runs a Windows program under a build tree's own Wine prefix:
#   wine-run.sh BUILD_DIR program.exe args...
# The prefix is made ready first (wine-prefix.sh: cheap when it is), so that a program started
# after the server went idle, or in a fresh tree, gets a prefix of the build's architecture.
set -euo pipefail
here=$(dirname "$0")
build=$(cd "${1:?build directory}" && pwd)
shift
bash "$here/wine-prefix.sh" "$build" >&2
source "$here/wine-env.sh"
kelto_wine_env "$build"
exec wine "$@"
