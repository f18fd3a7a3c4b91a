#!/usr/bin/env bash
# Installs what is missing, builds, and starts the album program on the album folder
# ($MNEMORA_ALBUM_DIR, else ~/.local/share/Mnemora82, created on first run).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec build/Mnemora82 "$@"
