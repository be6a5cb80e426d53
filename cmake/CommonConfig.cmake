# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Settings every target of ours shares; each target then says only what is its own.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# The chunk-size and time arithmetic needs long double with a 64-bit significand.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64);
int main() { return 0; }" VARNOP_HAS_EXTENDED)
if(NOT VARNOP_HAS_EXTENDED)
  message(FATAL_ERROR "Varnop needs a compiler whose long double has a 64-bit significand (x86 extended precision).")
endif()

add_library(varnop_common INTERFACE)
target_compile_options(varnop_common INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow
  # Requests are built with designated initializers that leave the options
  # a caller does not use at their defaults.
  -Wno-missing-field-initializers
  $<$<CONFIG:Debug>:-Werror>
  # Rounding must stay exactly as written: no contraction, no reassociation.
  -ffp-contract=off -fno-fast-math)
if(VARNOP_SANITIZE)
  # A finding ends the process, so that the test (or the fuzzer) that met it fails.
  target_compile_options(varnop_common INTERFACE -fsanitize=${VARNOP_SANITIZE} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(varnop_common INTERFACE -fsanitize=${VARNOP_SANITIZE})
endif()

# The version and the application id as the code sees them.
configure_file(${PROJECT_SOURCE_DIR}/src/VarnopConfig.h.in ${PROJECT_BINARY_DIR}/generated/VarnopConfig.h @ONLY)
add_library(varnop_config INTERFACE)
target_include_directories(varnop_config INTERFACE ${PROJECT_BINARY_DIR}/generated)
