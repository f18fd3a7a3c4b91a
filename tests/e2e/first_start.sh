#!/usr/bin/env bash
# End to end, as a new user meets the programs: the real album program and screen saver on a
# virtual X server, with the openbox window manager or without any ("nowm"), driven by xdotool
# with real keys. Every wait is a poll with a time limit; the screenshots stay in the work
# folder when MNEMORA_KEEP_SCREENSHOTS is set (its path is printed).
#
#   first_start.sh <album program> <screen saver> [openbox|nowm]
#
# Checks:
#  - the first start on an empty album folder shows the sample picture, then offers the
#    computer-wide scan once; No leaves the album page with the picture; under the usual umask
#    (022) the album folder it made is its user's alone (0700), and so are its databases (0600);
#  - Slideshow > Start In Full Screen covers the whole screen and shows a picture; Escape ends it;
#  - the screen saver's /S covers the whole screen and shows a picture without the test
#    activating any window, and a key ends it with exit code 0;
#  - in a session without a session bus (none in the environment, none in the runtime folder)
#    neither program leaves a bus of its own running ("dbus-launch --autolaunch" and its
#    dbus-daemon) once it has ended.
set -euo pipefail

album_program=$(readlink -f "$1")
saver_program=$(readlink -f "$2")
mode=${3:-openbox}

if [ -z "${MNEMORA_E2E_INSIDE:-}" ]; then
  export MNEMORA_E2E_INSIDE=1
  # The search for a free display starts at a random number, so that another X server started
  # at the same moment elsewhere on the machine is unlikely to take the same one.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$0" "$album_program" "$saver_program" "$mode"
fi

SCREEN_W=1280
SCREEN_H=1024

# shellcheck source=common.sh
source "$(dirname "$(readlink -f "$0")")/common.sh"

# Distinct colours in a rectangle of a screenshot: a page or screen of one or two plain
# colours has a handful, a picture has hundreds.
colours() { # file w h x y
  convert "$1" -crop "$2x$3+$4+$5" +repage -format %k info:
}

# The visible windows of a process, one id a line.
windows_of() { xdotool search --all --onlyvisible --pid "$1" 2>/dev/null || true; }

# A window of the process that covers the whole screen, other than the window given (the
# album program's main window fills the screen too where no window manager takes room for a
# frame); its id on stdout.
full_screen_window_of() { # pid [window to pass over]
  local w X Y WIDTH HEIGHT
  for w in $(windows_of "$1"); do
    [ "$w" != "${2:-}" ] || continue
    eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    if [ "$X" = 0 ] && [ "$Y" = 0 ] && [ "$WIDTH" = "$SCREEN_W" ] && [ "$HEIGHT" = "$SCREEN_H" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}


# The whole screen shows a picture: many colours.
screen_shows_picture() { # name
  shot "$1" && [ "$(colours "$work/$1.png" "$SCREEN_W" "$SCREEN_H" 0 0)" -gt 200 ]
}

running() { kill -0 "$1" 2>/dev/null; }

# No sound server is needed: the programs run without a sound device.
# shellcheck source=../../scripts/private_session.sh
. "$(dirname "$(readlink -f "$0")")/../../scripts/private_session.sh"
private_session "$work"
unset DBUS_SESSION_BUS_ADDRESS
umask 022

# The session buses started for this display (a launcher and its daemon carry the display in
# their environment), one process id a line.
buses_of_this_display() {
  local pid
  for pid in $(pgrep -x dbus-launch || true) $(pgrep -x dbus-daemon || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY"; then
      echo "$pid"
    fi
  done
}
[ -z "$(buses_of_this_display)" ] || fail "a session bus of this display runs before the test"

if [ "$mode" = openbox ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  poll 30 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
fi

# ---- the first start -----------------------------------------------------------------------
step "first start on an empty album folder"
"$album_program" >"$work/album.log" 2>&1 &
album_pid=$!
pids+=("$album_pid")

poll 180 has_window_named "Confirmation" || fail "the scan was not offered at the first start"
shot "01-first-start-offer"
main=$(xdotool search --onlyvisible --name "^Vantrel Mnemora V8.2$" | head -n1)
[ -n "$main" ] || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
main_x=$X main_y=$Y main_w=$WIDTH main_h=$HEIGHT

# No: the offer closes, with the scan dialog under it.
offer=$(window_named "Confirmation")
xdotool windowactivate --sync "$offer" >/dev/null 2>&1 || xdotool windowfocus --sync "$offer"
xdotool key --clearmodifiers alt+n
poll 20 no_window_named "Confirmation" || fail "No did not close the offer"
poll 20 no_window_named "Scan and catalog" || fail "No did not close the scan dialog"

# The album page shows the sample picture: the right part of the main window, below the
# toolbar, holds many colours (an empty page is one plain colour).
page_has_picture() {
  shot "02-album-page" &&
    [ "$(colours "$work/02-album-page.png" $((main_w * 3 / 4)) $((main_h * 2 / 3)) $((main_x + main_w / 4)) $((main_y + main_h / 6)))" -gt 200 ]
}
poll 60 page_has_picture || fail "the album page shows no picture"
mode_of() { stat -c %a "$1"; }
[ "$(mode_of "$MNEMORA_ALBUM_DIR")" = 700 ] || fail "the album folder is $(mode_of "$MNEMORA_ALBUM_DIR"), not 700"
for database in PhotoDB.mdb PhoHlpDB.MDB; do
  [ "$(mode_of "$MNEMORA_ALBUM_DIR/$database")" = 600 ] ||
    fail "$database is $(mode_of "$MNEMORA_ALBUM_DIR/$database"), not 600"
done
# Offered once: it does not come back.
if poll 3 has_window_named "Confirmation"; then
  fail "the scan was offered a second time"
fi

# ---- the show from the album -------------------------------------------------------------
# Slideshow > <item>: the menu opened by its key, the item chosen by its key once it is up.
slideshow_menu() { # key of the item; "closes" when the menu's closing is the item's whole effect
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowfocus --sync "$main"
  before=$(windows_of "$album_pid" | wc -l)
  menu_open() { [ "$(windows_of "$album_pid" | wc -l)" -gt "$before" ]; }
  xdotool key --clearmodifiers alt+s
  poll 10 menu_open || fail "the Slideshow menu did not open"
  xdotool key "$1"
  menu_closed() { [ "$(windows_of "$album_pid" | wc -l)" -le "$before" ]; }
  if [ "${2:-}" = closes ]; then
    poll 10 menu_closed || fail "the Slideshow menu did not take the key $1"
  fi
}
# Five seconds an item: the picture is still on screen when the test ends the show.
step "Slideshow > Speed 5 seconds"
slideshow_menu 5 closes
step "Slideshow > Start In Full Screen"
slideshow_menu f
show=""
find_show() { show=$(full_screen_window_of "$album_pid" "$main"); }
poll 60 find_show || fail "the show does not cover the screen"
poll 60 screen_shows_picture "03-album-show" || fail "the show from the album shows no picture"
xdotool windowfocus --sync "$show" 2>/dev/null || true
xdotool key Escape
show_gone() { ! xdotool getwindowname "$show" >/dev/null 2>&1 || ! windows_of "$album_pid" | grep -qx "$show"; }
# Also once the show has moved on to the sample movie.
poll 20 show_gone || fail "Escape did not end the album's show"

# The album program ends before the screen saver opens the album database exclusively.
kill -TERM "$album_pid"
album_ended() { ! running "$album_pid"; }
if ! poll 30 album_ended; then
  kill -KILL "$album_pid" 2>/dev/null || true
  poll 10 album_ended || fail "the album program did not end"
fi
wait "$album_pid" 2>/dev/null || true

# ---- the screen saver ---------------------------------------------------------------------
step "screen saver /S"
"$saver_program" /S >"$work/saver.log" 2>&1 &
saver_pid=$!
pids+=("$saver_pid")
saver=""
find_saver() { saver=$(full_screen_window_of "$saver_pid"); }
poll 60 find_saver || fail "/S does not cover the screen"
poll 60 screen_shows_picture "04-screen-saver" || fail "/S shows no picture"
# Any key ends it, and the program with it.
xdotool windowfocus --sync "$saver" 2>/dev/null || true
xdotool key space
saver_ended() { ! running "$saver_pid"; }
poll 20 saver_ended || fail "a key did not end the screen saver"
saver_status=0
wait "$saver_pid" || saver_status=$?
[ "$saver_status" = 0 ] || fail "the screen saver ended with code $saver_status"

step "no session bus left running"
left=$(buses_of_this_display)
if [ -n "$left" ]; then
  said=$(ps -o pid=,args= -p "$(echo $left | tr ' ' ',')" || true)
  kill $left 2>/dev/null || true
  fail "the programs left a session bus of their own running: $said"
fi

echo "PASS ($mode)"
