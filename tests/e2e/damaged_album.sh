#!/usr/bin/env bash
# End to end, as a user meets an album database received from someone else: the real album
# program on a virtual X server, with the openbox window manager or without any ("nowm"),
# driven by xdotool with real keys. Every wait is a poll with a time limit; the screenshots
# stay in the work folder when MNEMORA_KEEP_SCREENSHOTS is set (its path is printed).
#
#   damaged_album.sh <album program> [openbox|nowm]
#
# Checks:
#  - an album database with a broken index: the album page shows, a message names the file,
#    says it is damaged and opened read-only and offers a repaired copy; Yes makes the copy
#    beside it and says so; the damaged file keeps every byte and nothing goes into its log;
#    the copy opens as a sound, writable album;
#  - another program's database under the album database's name: a message names it and says
#    that it is not an album database this program can read; OK ends the program; the file
#    keeps every byte and nothing is laid beside it.
set -euo pipefail

album_program=$(readlink -f "$1")
mode=${2:-openbox}

if [ -z "${MNEMORA_E2E_INSIDE:-}" ]; then
  export MNEMORA_E2E_INSIDE=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$0" "$album_program" "$mode"
fi

# shellcheck source=common.sh
source "$(dirname "$(readlink -f "$0")")/common.sh"
running() { kill -0 "$1" 2>/dev/null; }
press_in() { # window name, key
  local w
  w=$(window_named "$1")
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowfocus --sync "$w"
  xdotool key --clearmodifiers "$2"
}
sql() { python3 - "$@"; }

# shellcheck source=../../scripts/private_session.sh
. "$(dirname "$(readlink -f "$0")")/../../scripts/private_session.sh"
private_session "$work"
db="$MNEMORA_ALBUM_DIR/PhotoDB.mdb"

if [ "$mode" = openbox ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  poll 30 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
fi

start_album() {
  "$album_program" >>"$work/album.log" 2>&1 &
  album_pid=$!
  pids+=("$album_pid")
}
end_album() {
  kill -TERM "$album_pid" 2>/dev/null || true
  album_ended() { ! running "$album_pid"; }
  if ! poll 30 album_ended; then
    kill -KILL "$album_pid" 2>/dev/null || true
    poll 10 album_ended || fail "the album program did not end"
  fi
  wait "$album_pid" 2>/dev/null || true
}

# ---- an album to receive: the first start lays it down, then it is filled and damaged -------
step "first start, to lay the album down"
start_album
poll 180 has_window_named "Confirmation" || fail "the first start did not come up"
press_in "Confirmation" alt+n
poll 20 no_window_named "Confirmation" || fail "No did not close the offer"
sleep 2
end_album

step "the album filled (240 photos) and its date index broken"
sql "$db" "$work/photos" <<'EOF' || fail "the album could not be filled and damaged"
import sqlite3, sys
path = sys.argv[1]
db = sqlite3.connect(path)
album, subject, folder = db.execute("SELECT AlbumID, SubjectID, PathID FROM Photo LIMIT 1").fetchone()
for i in range(240):
    db.execute("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, Link_AdrID, SeqNo) "
               "VALUES (?, ?, ?, ?, '12:00:00', ?, ?, 0, ?)",
               (album, subject, "img%04d.jpg" % i, "2004-03-%02d" % (1 + i % 28), folder, ("note %d" % i) * 8, i + 2))
db.commit()
open(sys.argv[2], "w").write(str(db.execute("SELECT count(*) FROM Photo").fetchone()[0]))
db.close()
ro = sqlite3.connect("file:%s?immutable=1" % path, uri=True)
root = ro.execute("SELECT rootpage FROM sqlite_master WHERE name = 'Photo_PhotoDate'").fetchone()[0]
ro.close()
data = bytearray(open(path, "rb").read())
size = int.from_bytes(data[16:18], "big")
data[(root - 1) * size] = 0
open(path, "wb").write(data)
ro = sqlite3.connect("file:%s?immutable=1" % path, uri=True)
try:
    verdict = ro.execute("PRAGMA integrity_check").fetchone()[0]
except sqlite3.DatabaseError as e:
    verdict = str(e)
print("integrity_check:", verdict)
sys.exit(0 if verdict != "ok" else 1)
EOF
rm -f "$db-wal" "$db-shm"
sum_before=$(sha256sum <"$db")

# ---- the damaged album ---------------------------------------------------------------------
step "start on the damaged album"
start_album
poll 120 has_window_named "Confirmation" || fail "the damage was not reported"
sleep 1
shot "01-damaged-album-offer"
press_in "Confirmation" alt+y
poll 60 has_window_named "^Message$" || fail "the repaired copy was not reported"
sleep 1
shot "02-repaired-copy-made"
press_in "^Message$" Return
poll 20 no_window_named "^Message$" || fail "the message did not close"
sleep 1
shot "03-album-read-only"
running "$album_pid" || fail "the album program ended"
end_album
[ "$(sha256sum <"$db")" = "$sum_before" ] || fail "the damaged file was changed"
# It came with the write-ahead log (as this program keeps an album): a log beside it holds nothing.
[ ! -s "$db-wal" ] || fail "something was written into the damaged file's log"
copy="$MNEMORA_ALBUM_DIR/PhotoDB-repaired.mdb"
[ -f "$copy" ] || fail "no repaired copy beside the album"
sql "$copy" "$(cat "$work/photos")" <<'EOF' || fail "the repaired copy is not whole"
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
photos = db.execute("SELECT count(*) FROM Photo").fetchone()[0]
print("repaired copy: integrity_check %s, %d photos" % (verdict, photos))
sys.exit(0 if verdict == "ok" and photos == int(sys.argv[2]) else 1)
EOF

step "the repaired copy in the album's place opens writable, without a word"
mv "$db" "$MNEMORA_ALBUM_DIR/PhotoDB-damaged.mdb"
mv "$copy" "$db"
start_album
sleep 8
if has_window_named "Confirmation" || has_window_named "^Message$"; then
  fail "the repaired copy was reported"
fi
shot "04-repaired-copy-opened"
running "$album_pid" || fail "the album program ended on the repaired copy"
end_album
sql "$db" <<'EOF' || fail "the repaired copy was not switched to the log"
import sys
data = open(sys.argv[1], "rb").read(20)
sys.exit(0 if data[18] == 2 and data[19] == 2 else 1)
EOF

# ---- another program's database ------------------------------------------------------------
step "start on another program's database"
rm -f "$db" "$db-wal" "$db-shm"
sql "$db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE Foo (Id INTEGER PRIMARY KEY, Text TEXT)")
db.execute("INSERT INTO Foo (Text) VALUES ('kept')")
db.commit()
db.close()
EOF
sum_before=$(sha256sum <"$db")
start_album
# The start's message box carries the program's title, beside the main window.
two_windows() { [ "$(xdotool search --onlyvisible --name "^Vantrel Mnemora V8.2$" 2>/dev/null | wc -l)" -ge 2 ]; }
poll 120 two_windows || fail "another program's database was not reported"
sleep 1
shot "05-foreign-database"
if has_window_named "Confirmation"; then
  fail "the upgrade was announced"
fi
box=$(xdotool search --onlyvisible --name "^Vantrel Mnemora V8.2$" | tail -n1)
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
album_ended() { ! running "$album_pid"; }
poll 30 album_ended || fail "the album program did not end"
wait "$album_pid" 2>/dev/null || true
[ "$(sha256sum <"$db")" = "$sum_before" ] || fail "another program's database was changed"
for companion in -journal -wal -shm; do
  [ ! -e "$db$companion" ] || fail "$companion laid beside another program's database"
done
echo "PASS ($mode)"
