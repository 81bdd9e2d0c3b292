# mksfx.exe from the builder's sources with mingw-w64 for i686, so that it runs on every
# Windows a packager has, 32 or 64 bits. Linked statically (C and C++ runtime, threads,
# zlib, libdeflate, zopfli), so that it needs no DLL of mingw's. libdeflate and zopfli come
# from scripts/mingw-deps.sh, built from Debian's sources of the versions the Linux mksfx
# links: the same input then gives the same bytes from both.
set(KORVALIN_MINGW_DEPS "${PROJECT_SOURCE_DIR}/build/mingw-deps" CACHE PATH
    "libdeflate and zopfli for mingw-w64, as scripts/mingw-deps.sh builds them")
set(LIBDEFLATE_INCLUDE_DIR ${KORVALIN_MINGW_DEPS}/include CACHE PATH "")
set(LIBDEFLATE_LIBRARY ${KORVALIN_MINGW_DEPS}/lib/libdeflate.a CACHE FILEPATH "")
set(ZOPFLI_INCLUDE_DIR ${KORVALIN_MINGW_DEPS}/include CACHE PATH "")
set(ZOPFLI_LIBRARY ${KORVALIN_MINGW_DEPS}/lib/libzopfli.a CACHE FILEPATH "")
set(ZLIB_USE_STATIC_LIBS ON)
# CLI11 is headers only: Debian's, copied beside the libraries, serve any target.
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KORVALIN_MINGW_DEPS}/include)

# Floating point in SSE2 registers as on x86-64, not in the x87's wider ones: zopfli's cost
# model then rounds as in the Linux build and chooses the same codes.
add_compile_options(-Wall -Wextra -msse2 -mfpmath=sse -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
# Large-address aware: 4 GiB of address space on 64-bit Windows instead of 2. No time stamp in
# the header, so that two builds of the same sources give the same program.
add_link_options(-static -s -Wl,--large-address-aware -Wl,--no-insert-timestamp)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

# What --test and --list run of the extractor: its scan and its decoders, as on Linux.
include(${CMAKE_CURRENT_LIST_DIR}/ExtractorLayers.cmake)

add_subdirectory(builder)

# The program as it ships: sfxstub.exe beside mksfx.exe, in this tree and installed.
set(KORVALIN_STUB "${PROJECT_SOURCE_DIR}/build/win32/sfxstub.exe" CACHE FILEPATH "The stamped Win32 stub")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sfxstub.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${KORVALIN_STUB} ${CMAKE_BINARY_DIR}/sfxstub.exe
  DEPENDS ${KORVALIN_STUB})
add_custom_target(stub_beside ALL DEPENDS ${CMAKE_BINARY_DIR}/sfxstub.exe)
