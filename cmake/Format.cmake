# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# The targets format (rewrite every C++ file by .clang-format) and format-check
# (fail, naming the files, where one differs from it). Without clang-format
# neither exists.
find_program(VARNOP_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(NOT VARNOP_CLANG_FORMAT)
  message(STATUS "clang-format not found: no format and format-check targets")
  return()
endif()

set(script ${CMAKE_CURRENT_LIST_DIR}/RunClangFormat.cmake)
foreach(mode format check)
  set(target format)
  if(mode STREQUAL check)
    set(target format-check)
  endif()
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${VARNOP_CLANG_FORMAT} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMODE=${mode}
            -P ${script}
    COMMENT "clang-format (${mode}) over the C++ files"
    VERBATIM)
endforeach()
