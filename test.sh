#!/usr/bin/env bash
# Installs what is missing, builds every program, test and benchmark, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
echo "== Running every test"
ctest --test-dir build --output-on-failure -j"$(nproc)"
