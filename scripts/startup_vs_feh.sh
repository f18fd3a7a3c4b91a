#!/usr/bin/env bash
# Start-up to the first picture shown: the album program beside a lean picture viewer (feh) on
# the same 24-megapixel JPEG, run by run in turn on a virtual X server (xvfb-run, 1920x1080,
# the openbox window manager), timed by bench_firstpicture until the picture shows on the
# screen. It measures twice: on a quiet machine, then beside a busy loop on every core.
#
#   scripts/startup_vs_feh.sh [runs]      (11 runs each unless given)
#
# feh is installed here when missing (the build does not need it). The album is a new album
# folder laid down by the installer, whose first picture is replaced by the large JPEG; the
# settings show one picture a page; the album program is started and closed once before the
# runs, as a returning user starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}

if ! command -v feh >/dev/null 2>&1; then
  echo "== Installing feh (for this comparison only)"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq feh
fi
scripts/setup.sh Mnemora82 Quenby bench_firstpicture

work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-startup.XXXXXX")
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Making the 24-megapixel JPEG and the album"
picture="$work/big.jpg"
build/bench/bench_firstpicture --make-picture "$picture" 6000 4000
ls -l "$picture" | awk '{printf "   %s: %.1f MB\n", $NF, $5 / 1048576}'
album="$work/album"
mkdir -p "$album"
build/Quenby -d -over=all "$album" >/dev/null
cp "$picture" "$album/Sample1/Winter2.jpg"
export MNEMORA_ALBUM_DIR="$album"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# One picture a page, the album's first subject.
printf '[startup]\nvwsizeidx2=0\nvwsizeidx3=0\nselalbumid=1\nselsubjectid=1\nselphotoid=1\nsellevel=S\n' \
  > "$XDG_CONFIG_HOME/Vantrel/Vantrel Mnemora V7.0.ini"

# As a returning user: the album program started once and closed by its window's close box, so
# that it starts as after any day's use (not as on its very first run).
first_use() {
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    "$1" >/dev/null 2>&1 &
    album=$!
    for i in $(seq 300); do xdotool search --onlyvisible --name "^Vantrel Mnemora V8.2$" >/dev/null 2>&1 && break; sleep 0.2; done
    sleep 5
    wmctrl -c "Vantrel Mnemora V8.2"
    for i in $(seq 150); do kill -0 $album 2>/dev/null || break; sleep 0.2; done
    if kill -0 $album 2>/dev/null; then echo "the album program did not close"; kill -9 $album; fi
    kill $wm' sh "$PWD/build/Mnemora82"
}

compare() {
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
    "$@"
    status=$?
    kill $wm
    exit $status' sh build/bench/bench_firstpicture --runs "$runs" \
      --label album -- "$PWD/build/Mnemora82" \
      --label feh -- feh --scale-down "$picture"
}

echo "== The album program's first use (started once and closed)"
first_use

echo "== Quiet machine ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
compare
echo
echo "== Beside a busy loop on each of the $(nproc) cores"
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
compare
