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
if [ "$wm" = openbox ]; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  # The window manager has taken the screen once it names its check window on the root.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
status=0
"$@" || status=$?
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
exit $status
