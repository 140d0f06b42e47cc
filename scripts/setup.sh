#!/usr/bin/env bash
# Installs everything the project needs, from Debian's archive and the npm
# registry only. Safe to run again: a machine that has it all returns quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  # host build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libbrotli-dev libsodium-dev libarchive-dev libasio-dev libidn2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the GStreamer element the program adds to the webview's media pipeline
  libgstreamer1.0-dev
  # media inside the webview (-bad also holds fakeaudiosink, the audio sink
  # the program picks on a machine without sound)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gl
  # the page ships no font file: an emoji font and a symbols font draw the
  # interface's symbols (the controls bar's, the lock) and those in panels'
  # channel and group names
  fonts-noto-color-emoji fonts-symbola
  # the letters of channel names in every script playlists use: DejaVu has
  # Cyrillic, Greek, Arabic, Hebrew and circled digits (named here: another
  # font may meet fontconfig's need for one); WenQuanYi Micro Hei, at 5 MB
  # the smallest Debian font with all the CJK ideographs, kana and Hangul
  # that real playlists hold, and fullwidth forms
  fonts-dejavu-core fonts-wqy-microhei
  # virtual display, window manager, screenshots, driving the program
  xvfb xauth xdotool x11-utils openbox wmctrl imagemagick webkit2gtk-driver
  # fixtures and tests
  ffmpeg minisign iproute2 chromium locales openssl ca-certificates util-linux
  # the test media's DVB subtitles, which ffmpeg cannot draw from text:
  # gst-launch-1.0, and textrender to draw them
  gstreamer1.0-tools gstreamer1.0-x
  # front end (npm ships inside some nodejs builds; Debian's own comes apart)
  nodejs
)
command -v npm >/dev/null 2>&1 || DEB_PACKAGES+=(npm)

missing=()
for p in "${DEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Number formatting is tested under a German locale (decimal comma).
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The front end needs Node.js 20 or newer (Vite 7).
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ]; then
  echo "setup: Node.js $(node --version 2>/dev/null) is too old; Vite 7 needs Node.js 20 or newer" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.setup-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
