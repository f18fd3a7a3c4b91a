#!/usr/bin/env bash
# Makes the files under data/shipped again: draws the pictures, cursors and sounds with
# make_shipped (MakeShipped.cpp), then encodes the sample movie (MJPEG in AVI) and the music
# (MP3) with GStreamer. Needs qt6-base-dev, cmake and gstreamer1.0-tools with the good and
# ugly plugins (scripts/setup.sh installs them).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/data/shipped"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$here" -B "$work/build" >/dev/null
cmake --build "$work/build" -j4 >/dev/null
QT_QPA_PLATFORM=offscreen "$work/build/make_shipped" "$out" "$work/raw"

# Three seconds at ten frames a second.
mkdir -p "$out/Sample2"
gst-launch-1.0 -q multifilesrc location="$work/raw/frames/frame%03d.png" index=0 stop-index=29 \
    caps="image/png,framerate=10/1" ! pngdec ! videoconvert ! jpegenc quality=60 ! avimux \
    ! filesink location="$out/Sample2/WINDSURF.AVI"

mkdir -p "$out/MUSIC"
for piece in Morning Evening; do
  gst-launch-1.0 -q filesrc location="$work/raw/$piece.wav" ! wavparse ! audioconvert ! audioresample \
      ! lamemp3enc target=bitrate bitrate=48 cbr=true ! xingmux ! id3v2mux \
      ! filesink location="$out/MUSIC/$piece.mp3"
done

# The installer carries every file of data/shipped, the help topics and the sample album's rows
# (data/sample/SampleAlbum.sql, kept by hand beside the sample files) as resources.
{
  echo '<!DOCTYPE RCC>'
  echo '<!-- Made by data/make/make_shipped.sh from the files under data/shipped. -->'
  echo '<RCC version="1.0">'
  echo '  <qresource prefix="/">'
  (cd "$root/data" && find shipped -type f | LC_ALL=C sort | sed 's|.*|    <file>&</file>|')
  echo '    <file>help/Help.topics</file>'
  echo '    <file>sample/SampleAlbum.sql</file>'
  echo '  </qresource>'
  echo '</RCC>'
} > "$root/data/installer.qrc"
