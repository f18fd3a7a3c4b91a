#!/usr/bin/env bash
# Writes the two short MIDI tunes of the viewer package (data/viewer/MUSIC): one track each, a
# few quarter notes at 96 ticks per quarter. The unpacker lays them last; the export waits for them.
set -euo pipefail
cd "$(dirname "$0")/../viewer/MUSIC"

# $1 file, then the note numbers (hex) of the tune.
tune() {
  local file=$1; shift
  local events=""
  for note in "$@"; do
    events+="\\x00\\x90\\x${note}\\x50\\x60\\x80\\x${note}\\x40"
  done
  events+="\\x00\\xff\\x2f\\x00"
  local length
  length=$(printf "$events" | wc -c)
  {
    printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60'
    printf 'MTrk'
    printf "\\x$(printf %02x $((length >> 24 & 255)))\\x$(printf %02x $((length >> 16 & 255)))"
    printf "\\x$(printf %02x $((length >> 8 & 255)))\\x$(printf %02x $((length & 255)))"
    printf "$events"
  } > "$file"
}

tune TODAY.MID 3c 40 43 48
tune ROMANCE.MID 45 48 4c 51 4c 48
