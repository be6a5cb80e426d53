# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Runs clang-format over every C++ file of the project, found when run so that
# a new file needs no new configuration. MODE=format rewrites the files,
# MODE=check fails where one differs from .clang-format.
# Usage: cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -DMODE=format|check -P RunClangFormat.cmake
file(GLOB_RECURSE files
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(SORT files)
if(MODE STREQUAL "format")
  execute_process(COMMAND ${CLANG_FORMAT} -i --style=file ${files} RESULT_VARIABLE result)
else()
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${files} RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format ${MODE} failed; 'cmake --build build --target format' lays the files out")
endif()
