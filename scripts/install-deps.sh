#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Installs the Debian packages Varnop needs to build and test, when missing.
# Usage: scripts/install-deps.sh [--build-only] [extra-package ...]
# --build-only: what building the programs needs, without the tests' tools.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev librsvg2-bin libssl-dev libisal-dev)
if [[ ${1:-} == --build-only ]]; then
  shift
  tests=()
else
  tests=(git clang clang-format libclang-rt-dev libgtest-dev
  xvfb xdotool x11-utils xauth
  dbus-daemon at-spi2-core python3-pyatspi python3-gi pcmanfm
  util-linux strace locales fonts-dejavu-core fonts-dejavu-extra fusefat fuse3 dosfstools bindfs e2fsprogs
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl
  mandoc man-db bash-completion adwaita-qt6)
fi
packages=("${build[@]}" "${tests[@]}" "$@")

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
