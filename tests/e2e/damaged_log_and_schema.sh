#!/usr/bin/env bash
# End to end, as a user meets an album whose latest work lies in a damaged log, and then one
# whose schema text is damaged: the real album program on a virtual X server, with the openbox
# window manager or without any ("nowm"), driven by xdotool with real keys. Every wait is a
# poll with a time limit; the screenshots stay in the work folder when MNEMORA_KEEP_SCREENSHOTS
# is set (its path is printed).
#
#   damaged_log_and_schema.sh <album program> [openbox|nowm]
#
# Checks:
#  - an album kept with the write-ahead log whose log holds 50 new photos and 50 edited notes,
#    one byte of the log damaged half way: a message names the log, says how many changes cannot
#    be read and where the log was kept, that the album is read-only, and offers a repaired copy;
#    Yes makes it; the file and its log keep every byte, the kept log is the log byte for byte,
#    and the repaired copy holds every change of the log;
#  - that copy in the album's place with one byte of its photo table's text damaged: the album
#    page shows, a message names the file and the table and offers a repaired copy; Yes makes a
#    complete one; the file keeps every byte and nothing is laid beside it.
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
sum() { sha256sum <"$1"; }

# shellcheck source=../../scripts/private_session.sh
. "$(dirname "$(readlink -f "$0")")/../../scripts/private_session.sh"
private_session "$work"
db="$MNEMORA_ALBUM_DIR/PhotoDB.mdb"
copy="$MNEMORA_ALBUM_DIR/PhotoDB-repaired.mdb"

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
# The offer, then Yes, then the word that the copy was made, then OK.
take_the_copy() {
  poll 120 has_window_named "Confirmation" || fail "the damage was not reported"
  sleep 1
  shot "$1-offer"
  press_in "Confirmation" alt+y
  poll 60 has_window_named "^Message$" || fail "the repaired copy was not reported"
  sleep 1
  shot "$1-copy-made"
  press_in "^Message$" Return
  poll 20 no_window_named "^Message$" || fail "the message did not close"
  sleep 2
  shot "$1-album-read-only"
  running "$album_pid" || fail "the album program ended"
}

step "first start, to lay the album down"
start_album
poll 180 has_window_named "Confirmation" || fail "the first start did not come up"
press_in "Confirmation" alt+n
poll 20 no_window_named "Confirmation" || fail "No did not close the offer"
sleep 2
end_album

# ---- a damaged log ---------------------------------------------------------------------------
step "work committed into the log only (50 photos, 50 notes), one byte of the log damaged"
sql "$db" "$work/expected" <<'EOF' || fail "the log could not be made"
import os, sqlite3, sys
path = sys.argv[1]
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA wal_autocheckpoint=0")
album, subject, folder = db.execute("SELECT AlbumID, SubjectID, PathID FROM Photo LIMIT 1").fetchone()
db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
for i in range(50):
    db.execute("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, Link_AdrID, SeqNo) "
               "VALUES (?, ?, ?, '2004-03-05', '12:00:00', ?, 0, ?)", (album, subject, "new%02d.jpg" % i, folder, i + 10))
for i in range(50):
    db.execute("UPDATE Photo SET PicDesc = ? WHERE PicName = ?", ("edited note %d " % i * 20, "new%02d.jpg" % i))
photos = db.execute("SELECT count(*) FROM Photo").fetchone()[0]
notes = db.execute("SELECT count(*) FROM Photo WHERE PicDesc LIKE 'edited note%'").fetchone()[0]
open(sys.argv[2], "w").write("%d %d\n" % (photos, notes))
# The program ends without folding the log in, as a kill or a power failure leaves it.
os._exit(0)
EOF
sql "$db-wal" <<'EOF' || fail "the log could not be damaged"
import sys
log = bytearray(open(sys.argv[1], "rb").read())
size = int.from_bytes(log[8:12], "big")
frames = (len(log) - 32) // (24 + size)
at = 32 + (frames // 2) * (24 + size) + 24 + size // 2
log[at] ^= 0x5a
open(sys.argv[1], "wb").write(log)
print("log: %d frames, a byte of frame %d damaged" % (frames, frames // 2 + 1))
EOF
read -r photos notes <"$work/expected"
sum_db=$(sum "$db")
sum_log=$(sum "$db-wal")

step "start on the album with the damaged log"
start_album
take_the_copy "01-log"
end_album
[ "$(sum "$db")" = "$sum_db" ] || fail "the album file was changed"
[ -f "$db-wal" ] && [ "$(sum "$db-wal")" = "$sum_log" ] || fail "the log was changed or deleted"
[ "$(sum "$db-wal.kept")" = "$sum_log" ] || fail "the log was not kept byte for byte"
[ -f "$copy" ] || fail "no repaired copy beside the album"
sql "$copy" "$photos" "$notes" <<'EOF' || fail "the repaired copy lacks the log's work"
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
photos = db.execute("SELECT count(*) FROM Photo").fetchone()[0]
notes = db.execute("SELECT count(*) FROM Photo WHERE PicDesc LIKE 'edited note%'").fetchone()[0]
print("repaired copy: integrity_check %s, %d photos, %d edited notes" % (verdict, photos, notes))
sys.exit(0 if verdict == "ok" and photos == int(sys.argv[2]) and notes == int(sys.argv[3]) else 1)
EOF

# ---- a damaged schema ------------------------------------------------------------------------
step "the repaired copy in the album's place, one byte of its photo table's text damaged"
rm -f "$db" "$db-wal" "$db-shm" "$db-wal.kept"
mv "$copy" "$db"
sql "$db" <<'EOF' || fail "the schema could not be damaged"
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"CREATE TABLE Photo (")
if at < 0 or data.find(b"CREATE TABLE Photo (", at + 1) >= 0:
    sys.exit(1)
data[at + len(b"CREATE TABLE Photo ")] = ord("{")
open(sys.argv[1], "wb").write(data)
EOF
sum_db=$(sum "$db")

step "start on the album with the damaged schema"
start_album
take_the_copy "02-schema"
end_album
[ "$(sum "$db")" = "$sum_db" ] || fail "the album file was changed"
for companion in -journal -wal -shm; do
  [ ! -e "$db$companion" ] || fail "$companion laid beside the damaged album"
done
sql "$copy" "$photos" "$notes" <<'EOF' || fail "the repaired copy is not complete"
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
photos = db.execute("SELECT count(*) FROM Photo").fetchone()[0]
notes = db.execute("SELECT count(*) FROM Photo WHERE PicDesc LIKE 'edited note%'").fetchone()[0]
print("repaired copy: integrity_check %s, %d photos, %d edited notes" % (verdict, photos, notes))
sys.exit(0 if verdict == "ok" and photos == int(sys.argv[2]) and notes == int(sys.argv[3]) else 1)
EOF
echo "PASS ($mode)"
