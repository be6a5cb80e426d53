# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# The Debian package, made by CPack from the install rules: scripts/package.sh
# builds it with Debian's compiler flags and checks it with lintian.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARNOP_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/varnop/varnop)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[slice a file into numbered chunks and join them back
Varnop cuts one file into a numbered series of chunk files next to it
(movie.avi.000, movie.avi.001, ...), each of the size given in megabytes,
and joins such a series back into the file it came from. Either can delete
its input afterwards, once what it wrote is safely on the disk.

The chunks are raw pieces of the file: nothing is added to them, no header,
no checksum, no compression. Put end to end they are the file, so they join
with cat too.

The package holds the window (varnop), with its menu entry and a file type
that opens a first chunk ready to join, and the terminal command varnop-cli.]=])
# The libraries come from dpkg-shlibdeps, ISA-L named as well since the
# recovery files cannot be read or written without it; Qt's platform plugins are loaded at
# run time, so no library names them, and the window is laid out for the
# condensed DejaVu face.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libisal2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-extra)
include(CPack)
