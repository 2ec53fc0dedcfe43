#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lumivarta needs.
# Safe to run again: apt-get skips what is already there, and the package list is
# refreshed only when it is older than a day (or when nothing has been fetched yet).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  # the editor's SVG icons are drawn by the Qt SVG icon engine
  libqt6svg6 qt6-svg-dev
  nlohmann-json3-dev libsimpleini-dev libicu-dev libsimdjson-dev libjpeg62-turbo-dev libasio-dev libboost-locale-dev
  # auxview reads the first frame of videos with the FFmpeg libraries
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # the Debian package: manual pages made from the programs' help, and its checks
  help2man lintian desktop-file-utils appstream man-db
  # catalogues (and their check)
  gettext python3
  # fonts the renderer resolves its font names to
  fontconfig libfontconfig-dev fonts-wine fonts-wqy-zenhei
  # the interface's own texts in Cyrillic, Arabic, Thai and Korean
  fonts-dejavu-core fonts-noto-core fonts-nanum
  # the bitmap font the player draws text pages in (/usr/share/unifont/unifont.hex)
  unifont
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

stamp=/var/lib/apt/periodic/update-success-stamp
lists=$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' 2>/dev/null | head -n 1)
if [ -z "$lists" ] || [ ! -e "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440 2>/dev/null)" ]; then
  $SUDO apt-get update -q
  $SUDO mkdir -p "$(dirname "$stamp")" && $SUDO touch "$stamp"
fi
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
