#!/usr/bin/env bash
# The 64-bit Kelto.dll: build and test it under wine64.   x64.sh test
set -euo pipefail
echo "x64: not built yet"
