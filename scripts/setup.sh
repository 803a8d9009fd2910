#!/usr/bin/env bash
# Installs every Debian package the project needs. Quick when all is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins
  libusb-1.0-0-dev libjpeg62-turbo-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  socat xvfb xauth
  fonts-liberation poppler-utils
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  librsvg2-bin desktop-file-utils appstream shared-mime-info man-db dpkg-dev
  clang libclang-rt-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
