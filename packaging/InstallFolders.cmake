# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Run by "cmake --install" before anything is copied: records in FOLDERS_FILE
# where it installs and which of its folders (FOLDERS, relative to the prefix,
# and the folders above them) do not exist yet, so that the uninstall removes
# the folders this install makes and no other.
cmake_minimum_required(VERSION 3.25)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(made "")
foreach(folder IN LISTS FOLDERS)
  while(NOT folder STREQUAL "" AND NOT folder STREQUAL ".")
    if(NOT IS_DIRECTORY "${root}/${folder}")
      list(APPEND made "${root}/${folder}")
    endif()
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
# Deepest first, so that a folder is empty when its turn comes.
list(SORT made ORDER DESCENDING)
# Kept from an earlier install into the same place: those folders were made then.
if(EXISTS "${FOLDERS_FILE}")
  include("${FOLDERS_FILE}")
  if(VARNOP_INSTALLED_ROOT STREQUAL root)
    list(APPEND made ${VARNOP_MADE_FOLDERS})
    list(REMOVE_DUPLICATES made)
    list(SORT made ORDER DESCENDING)
  endif()
endif()
file(WRITE "${FOLDERS_FILE}" "set(VARNOP_INSTALLED_ROOT [==[${root}]==])\nset(VARNOP_MADE_FOLDERS [==[${made}]==])\n")
