#!/usr/bin/env bash
# The pure logic built natively: unit tests under sanitizers, and the fuzz targets.
#   native.sh test | native.sh fuzz SECONDS
set -euo pipefail
echo "native: not built yet"
