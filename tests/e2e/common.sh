# Shared by the end-to-end scripts (sourced after they run inside their X server): the work
# folder and its cleanup, failing with a screenshot, steps, polls with a time limit, screenshots
# and windows found by name. The script sets $mode first.

work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-e2e.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${MNEMORA_KEEP_SCREENSHOTS:-}" ]; then
    echo "screenshots kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL ($mode): $*" >&2
  shot "failure" || true
  exit 1
}
step() { echo "-- ($mode) $*"; }

# poll <seconds> <command...>: runs the command until it succeeds or the time is up.
poll() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

shot() { import -window root "$work/$1.png"; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
has_window_named() { [ -n "$(window_named "$1")" ]; }
no_window_named() { [ -z "$(window_named "$1")" ]; }
