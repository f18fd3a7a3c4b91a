#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing, then configures and builds
# into build/: the targets named, or every program, test and benchmark when none is named.
# With --packages it only installs. It says what it is doing at each step.
#
#   scripts/setup.sh [--packages | <target>...]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake make pkg-config ccache qt6-base-dev libsqlite3-dev libjpeg-dev libgl-dev
  qt6-multimedia-dev qt6-image-formats-plugins libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-pulseaudio
  fluid-soundfont-gm pulseaudio xdg-utils imagemagick
  poppler-utils fonts-liberation2 fonts-comic-neue
  libcurl4-openssl-dev qtkeychain-qt6-dev dbus dbus-x11 gnome-keyring
  libsane-dev libsane1 libsane-common
  openbox xdotool xvfb xauth wmctrl libexiv2-dev exiv2 libxcb1-dev x11-utils
  dosfstools fusefat)

echo "== Checking the Debian packages the build needs"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  # sudo drops the caller's environment: hand DEBIAN_FRONTEND to apt-get through env.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

[ "${1:-}" = --packages ] && exit 0

# ccache makes a rebuild of unchanged sources (a fresh clone of the same commit) cheap.
if [ -f build/CMakeCache.txt ]; then
  echo "== Checking the build configuration in build/"
else
  echo "== Configuring the build in build/ (the first time takes a minute)"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
jobs=${JOBS:-$(nproc)}
if [ $# -gt 0 ]; then
  echo "== Building $* ($jobs at a time)"
  cmake --build build -j"$jobs" --target "$@"
else
  echo "== Building every program, test and benchmark ($jobs at a time)"
  cmake --build build -j"$jobs"
fi
echo "== Built"
