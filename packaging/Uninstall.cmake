# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Removes what "cmake --install" installed: every file of MANIFEST, the MIME
# and desktop databases updated (or removed with the folders that held only
# them), and the folders the install made (FOLDERS_FILE), once empty.
# Usage: cmake -DMANIFEST=… -DFOLDERS_FILE=… -P Uninstall.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run cmake --install first)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()

if(NOT EXISTS "${FOLDERS_FILE}")
  message(FATAL_ERROR "${FOLDERS_FILE} is missing: where the install went is not known")
endif()
include("${FOLDERS_FILE}")
set(made ${VARNOP_MADE_FOLDERS})

# A database folder that the install made and that now holds no source of its
# own goes with everything the tools generated in it; else the tool updates it.
function(varnop_refresh folder sources tool)
  file(GLOB left "${folder}/${sources}")
  if(left STREQUAL "" AND "${folder}" IN_LIST made)
    file(REMOVE_RECURSE "${folder}")
  elseif(IS_DIRECTORY "${folder}")
    find_program(tool_${tool} ${tool})
    if(tool_${tool})
      execute_process(COMMAND ${tool_${tool}} ${ARGN} "${folder}")
    endif()
  endif()
endfunction()
varnop_refresh("${VARNOP_INSTALLED_ROOT}/share/mime" "packages/*.xml" update-mime-database)
varnop_refresh("${VARNOP_INSTALLED_ROOT}/share/applications" "*.desktop" update-desktop-database)

foreach(folder IN LISTS made)
  if(IS_DIRECTORY "${folder}")
    file(GLOB inside "${folder}/*" "${folder}/.*")
    if(inside STREQUAL "")
      execute_process(COMMAND rmdir "${folder}" ERROR_QUIET)
    endif()
  endif()
endforeach()
file(REMOVE "${FOLDERS_FILE}" "${MANIFEST}")
