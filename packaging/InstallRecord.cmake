# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Included before any install rule: "cmake --install" first records the
# folders it is about to make, and "cmake --build BUILD --target uninstall"
# removes what it installed, those folders, and the MIME and desktop
# databases it had updated (packaging/Uninstall.cmake).
include(GNUInstallDirs)
set(VARNOP_FOLDERS_FILE ${PROJECT_BINARY_DIR}/install_folders.cmake)
set(folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/mime/packages
  ${CMAKE_INSTALL_DATADIR}/metainfo ${CMAKE_INSTALL_DATADIR}/kio/servicemenus ${CMAKE_INSTALL_DATADIR}/nemo/actions
  ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATAROOTDIR}/doc/varnop ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "set(FOLDERS [==[${folders}]==])\nset(FOLDERS_FILE [==[${VARNOP_FOLDERS_FILE}]==])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallFolders.cmake)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -DFOLDERS_FILE=${VARNOP_FOLDERS_FILE} -P ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake
  COMMENT "Removing what cmake --install installed" VERBATIM)
