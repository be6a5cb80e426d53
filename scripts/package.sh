#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Builds the Debian package build-package/varnop_VERSION_ARCH.deb with Debian's
# compiler and linker flags, and checks it with lintian (which exits non-zero
# on an error). Install it with: apt install ./build-package/varnop_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build-only dpkg-dev file lintian

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads CXXFLAGS and LDFLAGS; the preprocessor flags go with the former.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

rm -rf build-package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build-package
(cd build-package && cpack -G DEB)
deb=$(ls build-package/varnop_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
echo "== lintian"
lintian --info --display-info "$deb"
