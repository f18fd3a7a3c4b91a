#!/usr/bin/env bash
# Installs what is missing, builds the programs it starts (the album program and the programs it
# runs: the installer, the viewer package's unpacker, the screen saver, the address importer and
# the label printer) and starts the album program on the album folder ($MNEMORA_ALBUM_DIR, else
# ~/.local/share/Mnemora82, created on first run). ./test.sh builds the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh Mnemora82 Quenby Quenby2 mnemora_screensaver Kindlist Tagmill
echo "== Starting the album program"
exec build/Mnemora82 "$@"
