#!/usr/bin/env bash
# Runs a test program on a virtual X server of a given size, under the openbox window manager
# or without one. The display number is drawn at random (xvfb-run -a then looks for a free one).
#
#   on_x.sh <width>x<height> openbox|nowm <program> [arguments...]
set -euo pipefail
size=$1
wm=$2
shift 2
if [ -z "${MNEMORA_ON_X_INSIDE:-}" ]; then
  export MNEMORA_ON_X_INSIDE=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${size}x24" "$0" "$size" "$wm" "$@"
fi
wm_pid=
wm_log=$(mktemp)
trap 'rm -f "$wm_log"' EXIT
# Whether the window manager has taken the screen: it names its check window on the root.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ "$wm" = openbox ]; then
  # A busy machine can make the start slow, or end it: up to three starts, 30 s each.
  for _try in 1 2 3; do
    openbox >"$wm_log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
      wm_ready && break
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    wm_ready && break
    if kill -0 "$wm_pid" 2>/dev/null; then
      kill "$wm_pid" 2>/dev/null || true
    fi
    wait "$wm_pid" 2>/dev/null || true
    echo "on_x.sh: openbox did not take the screen (start $_try); it said: $(head -c 500 "$wm_log")" >&2
    wm_pid=
  done
  if [ -z "$wm_pid" ]; then
    echo "on_x.sh: no window manager could be started; the test is not run" >&2
    exit 1
  fi
fi
status=0
"$@" || status=$?
if [ -n "$wm_pid" ] && ! kill "$wm_pid" 2>/dev/null; then
  # The test's own outcome stands; the window manager's end is only told.
  echo "on_x.sh: openbox had ended before the test did; it said: $(head -c 500 "$wm_log")" >&2
fi
exit $status
