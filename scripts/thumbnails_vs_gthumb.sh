#!/usr/bin/env bash
# A thumbnail page against gThumb, the desktop's image viewer, on the same camera pictures
# (24 megapixels, with the EXIF preview cameras put in them), on a virtual X server (xvfb-run,
# 1920x1080, the openbox window manager), thumbnail caches empty at each round:
#  - bench_thumbnails: the album page window in its smallest thumbnail style, paged through
#    with its loader, each thumbnail counted when painted, against gThumb on as many pictures;
#  - the real programs: the album program started on an album whose page shows the pictures as
#    thumbnails, against gThumb on the album's folder, each timed from the first thumbnail it
#    writes to its cache until it writes no more.
# Both measure twice: on a quiet machine, then beside a busy loop on every core.
#
#   scripts/thumbnails_vs_gthumb.sh [pages] [rounds] [pictures in the album]
#
# gThumb is installed here from the Debian packages when missing (the build does not need it).
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-3}
rounds=${2:-3}
pictures=${3:-342}

if ! command -v gthumb >/dev/null 2>&1; then
  echo "== Installing gThumb (for this comparison only)"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gthumb
fi
scripts/setup.sh Mnemora82 Quenby bench_thumbnails bench_pagingcpu >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-thumbnails.XXXXXX")
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "== The album: $pictures pictures (24 distinct ones under names of their own)"
album="$work/album"
mkdir -p "$album"
build/Quenby -d -over=all "$album" >/dev/null
build/bench/bench_pagingcpu --make-pictures "$work/pool" 24 160
rm -f "$album/Sample1/"*
{
  echo "DELETE FROM Photo WHERE SubjectID = 1;"
  for i in $(seq 0 $((pictures - 1))); do
    name=$(printf 'p%04d.jpg' "$i")
    ln "$work/pool/$(printf 'p%04d.jpg' $((i % 24)))" "$album/Sample1/$name"
    echo "INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, Link_AdrID, SeqNo) VALUES (1, 1, '$name', '2024-05-01', '12:00:00', 1, 0, $((i + 1)));"
  done
} | sqlite3 "$album/PhotoDB.mdb"
first=$(sqlite3 "$album/PhotoDB.mdb" "SELECT min(PhotoID) FROM Photo WHERE SubjectID = 1")
export MNEMORA_ALBUM_DIR="$album"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The smallest thumbnails, the album's first subject from its first picture.
printf '[startup]\nvwsizeidx2=5\nvwsizeidx3=0\nselalbumid=1\nselsubjectid=1\nselphotoid=%s\nsellevel=S\n' "$first" \
  > "$XDG_CONFIG_HOME/Vantrel/Vantrel Mnemora V7.0.ini"

in_x() {
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    "$@"
    status=$?
    kill $wm
    exit $status' sh "$@"
}

measure() {
  echo "-- bench_thumbnails ($pages pages)"
  in_x build/bench/bench_thumbnails "$pages" "$rounds" 160 2>/dev/null
  echo "-- the real programs"
  in_x build/bench/bench_thumbnails --programs "$PWD/build/Mnemora82" "$album/Sample1" "$rounds" 2>/dev/null
}

echo "== Quiet machine ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
measure
echo
echo "== Beside a busy loop on each of the $(nproc) cores"
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
measure
