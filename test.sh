#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
mkdir -p build/test-output
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
