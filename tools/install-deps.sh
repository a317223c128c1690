#!/usr/bin/env bash
# Installs every Debian package the game, its tests, benchmarks and tools need.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev qt6-svg-dev
  libsdl2-dev
  libvips-dev libvips-tools
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-open-sans fonts-noto-color-emoji fontconfig
  clang libclang-rt-14-dev
  librsvg2-bin
  chromium poppler-utils
  libsqlite3-dev
  libtomlplusplus-dev
  locales
  desktop-file-utils appstream lintian dpkg-dev
  xvfb x11-utils libx11-dev dbus at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
  pulseaudio pulseaudio-utils python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
