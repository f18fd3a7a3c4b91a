#!/usr/bin/env bash
# Starts the screen saver's show ("Vantrel Mnemora V8_2" /S) many times in a row on a busy
# machine, to catch a start that fails only under the wrong timing. Each run gets its own
# virtual X server (xvfb-run -a), waits until the show's window is up, then ends it, by turns
# with a key and with SIGTERM, and expects exit code 0. Meanwhile one busy loop per core runs
# (at nice 19, so a shared machine stays usable). Core dumps are on: a run that dies keeps its
# log and core in the work folder, and gdb prints the stack of every thread.
#
#   scripts/saver_start_loop.sh [runs (200)] [build folder (build)]
#
# With MNEMORA_LOOP_SOUND=1 a private sound server (PulseAudio with a null output) runs for the
# loop, so the show finds a sound device and starts its music; otherwise there is none.
#
# Exit code 0 when every run ended cleanly (a run whose X server was lost before the program
# reached it is counted apart); the work folder is kept (and printed) otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=${1:-200}
build=$(readlink -f "${2:-build}")

if [ -z "${MNEMORA_LOOP_INSIDE:-}" ]; then
  [ -x "$build/Vantrel Mnemora V8_2" ] && [ -x "$build/Quenby" ] || JOBS=${JOBS:-3} scripts/setup.sh || exit 1
fi

# ---- one run, inside its own X server --------------------------------------------------------
if [ -n "${MNEMORA_LOOP_INSIDE:-}" ]; then
  saver="$build/Vantrel Mnemora V8_2"
  how=$MNEMORA_LOOP_END # key | term
  log=$MNEMORA_LOOP_LOG
  # The core lands in the folder the program is in when it dies (core_pattern "core").
  ulimit -c unlimited
  "$saver" /S >"$log" 2>&1 &
  pid=$!
  shown=""
  end=$((SECONDS + 60))
  while ((SECONDS < end)) && kill -0 "$pid" 2>/dev/null; do
    shown=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    [ -n "$shown" ] && break
    sleep 0.1
  done
  if [ -n "$shown" ]; then
    echo "(the window was shown; ending it with $how)" >>"$log"
    if [ "$how" = key ]; then
      xdotool windowfocus --sync "$shown" 2>/dev/null || true
      xdotool key space
    else
      kill -TERM "$pid"
    fi
  fi
  # Ended within a time limit; a program still running then is a failure of its own.
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "run did not end" >>"$log"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 200
  fi
  wait "$pid"
  rc=$?
  [ -n "$shown" ] || echo "no window was shown" >>"$log"
  [ -n "$shown" ] || [ "$rc" -ne 0 ] || rc=201
  exit "$rc"
fi

# ---- the loop ---------------------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-saver-loop.XXXXXX")
loads=()
cleanup() {
  local pid
  for pid in "${loads[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${loads[@]}"; do
    wait "$pid" 2>/dev/null
  done
}
trap cleanup EXIT

# shellcheck source=private_session.sh
. scripts/private_session.sh
private_session "$work"
if [ -n "${MNEMORA_LOOP_SOUND:-}" ]; then
  mkdir -p "$work/pulse/run"
  chmod 700 "$work/pulse/run"
  HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse/run" XDG_CONFIG_HOME="$work/pulse/config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-level=error -L module-null-sink \
    -L "module-native-protocol-unix socket=$work/pulse/run/native auth-anonymous=1" &
  loads+=($!)
  for _ in $(seq 150); do
    [ -S "$work/pulse/run/native" ] && break
    sleep 0.1
  done
  [ -S "$work/pulse/run/native" ] || { echo "the sound server did not start" >&2; exit 1; }
  export PULSE_SERVER="unix:$work/pulse/run/native"
fi
"$build/Quenby" "$MNEMORA_ALBUM_DIR" || { echo "the installer failed" >&2; exit 1; }

if [ "$(ulimit -c)" != unlimited ] && ! ulimit -c unlimited 2>/dev/null; then
  echo "note: core dumps cannot be switched on here; a dead run keeps only its log" >&2
fi
echo "core pattern: $(cat /proc/sys/kernel/core_pattern)"
# A build with AddressSanitizer switches core dumps off unless told otherwise.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0"

for _ in $(seq "$(nproc)"); do
  nice -n 19 bash -c 'while :; do :; done' &
  loads+=($!)
done

failed=0
lost=0
export MNEMORA_LOOP_INSIDE=1
for i in $(seq "$runs"); do
  if ((i % 2)); then how=key; else how=term; fi
  runlog="$work/run-$i.log"
  cwd="$work/cwd-$i"
  mkdir -p "$cwd"
  (cd "$cwd" && MNEMORA_LOOP_END=$how MNEMORA_LOOP_LOG=$runlog \
    xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$root/scripts/saver_start_loop.sh" "$runs" "$build" \
    >>"$runlog.xvfb" 2>&1)
  rc=$?
  cores=$(find "$cwd" "$MNEMORA_ALBUM_DIR" -maxdepth 1 -name 'core*' 2>/dev/null)
  if [ "$rc" -ne 0 ] && [ -z "$cores" ] && grep -q "could not connect to display" "$runlog" 2>/dev/null; then
    # The virtual X server was lost before the program reached it: on a busy machine another
    # X server ending can take the display's socket with it. The program said so and ended
    # with code 1; that is the machine's fault, counted apart.
    lost=$((lost + 1))
    echo "run $i ($how): the display was lost before the program reached it"
    rm -f "$runlog" "$runlog.xvfb"
  elif [ "$rc" -ne 0 ] || [ -n "$cores" ]; then
    failed=$((failed + 1))
    echo "run $i ($how): exit code $rc"
    tail -n 20 "$runlog" "$runlog.xvfb" 2>/dev/null | sed 's/^/    /'
    for core in $cores; do
      mv "$core" "$work/core-run-$i"
      gdb -batch -ex "thread apply all bt" "$build/Vantrel Mnemora V8_2" "$work/core-run-$i" 2>/dev/null \
        >"$work/stack-run-$i.txt"
      echo "    stack: $work/stack-run-$i.txt"
      sed -n '/^Thread 1 /,/^$/p' "$work/stack-run-$i.txt" | head -n 40 | sed 's/^/    /'
    done
  else
    rm -f "$runlog" "$runlog.xvfb"
  fi
  rmdir "$cwd" 2>/dev/null
  ((i % 20)) || echo "$i runs, $failed failed, $lost lost their display"
done

echo "$runs runs, $failed failed, $lost lost their display"
if ((failed)); then
  echo "logs kept in $work"
  exit 1
fi
cleanup
trap - EXIT
rm -rf "$work"
exit 0
