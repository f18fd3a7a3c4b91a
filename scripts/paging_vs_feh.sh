#!/usr/bin/env bash
# Paging through camera pictures, one a page, in the real programs side by side: the album
# program against a lean picture viewer (feh) on the same 24-megapixel JPEGs, on a virtual X
# server (xvfb-run, 1920x1080, the openbox window manager). Each program is started on the
# pictures and left to settle; then the next picture is asked for by its key (N in the album
# program, Right in feh) once every 2 s, and the processor time each step costs is read from
# /proc (what the program spends at rest over as long is taken off). Rounds alternate between
# the programs; the ratio album / feh of each round, and their median and spread, are printed.
# It measures twice: on a quiet machine, then beside a busy loop on every core.
#
#   scripts/paging_vs_feh.sh [steps a round] [rounds] [preview side] [large preview side]
#
# A large preview side (0, none, unless given; cameras write 1,600 to 1,920) puts a large preview
# after each picture as many cameras do.
#
# feh is installed here from the Debian packages when missing (the build does not need it).
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-10}
rounds=${2:-3}
preview=${3:-160}
large=${4:-0}

if ! command -v feh >/dev/null 2>&1; then
  echo "== Installing feh (for this comparison only)"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq feh
fi
scripts/setup.sh Mnemora82 Quenby bench_pagingcpu >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-paging.XXXXXX")
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

count=$((steps + 2))
echo "== Making $count camera pictures of 6000 x 4000 (EXIF preview of $preview pixels, large preview of $large) and the album"
album="$work/album"
mkdir -p "$album"
build/Quenby -d -over=all "$album" >/dev/null
build/bench/bench_pagingcpu --make-pictures "$album/Sample1" "$count" "$preview" "$large"
# The album's first subject holds the pictures, in their order.
{
  echo "DELETE FROM Photo WHERE SubjectID = 1;"
  i=0
  for f in "$album"/Sample1/p*.jpg; do
    i=$((i + 1))
    echo "INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, Link_AdrID, SeqNo) VALUES (1, 1, '$(basename "$f")', '2024-05-01', '12:00:00', 1, 0, $i);"
  done
} | sqlite3 "$album/PhotoDB.mdb"
first=$(sqlite3 "$album/PhotoDB.mdb" "SELECT min(PhotoID) FROM Photo WHERE SubjectID = 1")
export MNEMORA_ALBUM_DIR="$album"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# One picture a page, fitted, the album's first subject from its first picture.
printf '[startup]\nvwsizeidx2=0\nvwsizeidx3=0\nselalbumid=1\nselsubjectid=1\nselphotoid=%s\nsellevel=S\nvwfitting=1\n' "$first" \
  > "$XDG_CONFIG_HOME/Vantrel/Vantrel Mnemora V7.0.ini"
ls "$album"/Sample1/p*.jpg > "$work/files"

# Runs inside the X server: prints "album <ms a step>" and "feh <ms a step>" for each round.
cat > "$work/trial.sh" <<'EOF'
set -u
steps=$1; rounds=$2; files=$3; album_program=$4
cpu_ms() { awk '{print ($14 + $15) * 10}' "/proc/$1/stat"; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
# One program on the pictures: settles, rests as long as the steps take (its cost at rest), steps.
run() {
  local name=$1 key=$2 pattern=$3; shift 3
  "$@" >/dev/null 2>&1 &
  local pid=$!
  local win=""
  for i in $(seq 300); do win=$(xdotool search --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | head -1); [ -n "$win" ] && break; sleep 0.2; done
  if [ -z "$win" ]; then echo "$name: no window"; kill -9 "$pid"; return; fi
  sleep 6
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  sleep 1
  local rest0 rest1 c0 c1
  rest0=$(cpu_ms "$pid"); sleep $((2 * steps)); rest1=$(cpu_ms "$pid")
  c0=$(cpu_ms "$pid")
  for s in $(seq "$steps"); do xdotool key --window "$win" "$key"; sleep 2; done
  c1=$(cpu_ms "$pid")
  echo "$name $(( (c1 - c0 - (rest1 - rest0)) / steps ))"
  kill "$pid"; wait "$pid" 2>/dev/null
  sleep 1
}
for r in $(seq "$rounds"); do
  # Both from the first picture on, each in a new process.
  mapfile -t part < "$files"
  if [ $((r % 2)) -eq 1 ]; then
    run album n "Vantrel Mnemora" "$album_program"
    run feh Right "feh" feh --scale-down "${part[@]}"
  else
    run feh Right "feh" feh --scale-down "${part[@]}"
    run album n "Vantrel Mnemora" "$album_program"
  fi
done
kill $wm
EOF

compare() {
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1920x1080x24" \
    bash "$work/trial.sh" "$steps" "$rounds" "$work/files" "$PWD/build/Mnemora82" | tee "$work/out"
  awk '
    $1 == "album" { a[++na] = $2 }
    $1 == "feh" { f[++nf] = $2 }
    END {
      n = na < nf ? na : nf
      for (i = 1; i <= n; i++) { r[i] = f[i] > 0 ? a[i] / f[i] : 0; printf "  round %d: album %d ms, feh %d ms a picture, ratio %.3f\n", i, a[i], f[i], r[i] }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
      if (n > 0) printf "  ratio album / feh, processor time a picture: median %.3f, min %.3f, max %.3f (goal 0.2 at most)\n", (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2), r[1], r[n]
    }' "$work/out"
}

echo "== Quiet machine ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
compare
echo
echo "== Beside a busy loop on each of the $(nproc) cores"
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
compare
