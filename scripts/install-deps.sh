#!/usr/bin/env bash
# Installs the Debian packages Varnop needs to build and test, when missing.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xdotool x11-utils xauth
  dbus-daemon at-spi2-core python3-pyatspi pcmanfm
  util-linux locales fonts-dejavu-core fonts-dejavu-extra
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
