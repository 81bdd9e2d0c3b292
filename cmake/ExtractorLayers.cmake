# The layers of the extractor that mksfx runs too, for the host and for mksfx.exe. The decoders
# (korvalin_decode) call nothing outside decode/ but ReadCompressed and WriteDecoded, which a
# program takes from exactly one of two places: korvalin_extractor (the archive file and the
# output file on the stand-in, as the stub does) or korvalin_decode_memory (memory to memory,
# for tests, benchmarks and mksfx). Each names its two functions to the linker, so its
# definitions are always linked: a program that links both fails to link instead of using
# one by accident.
#
# The signature scan with the image's self-check (korvalin_scan) reads the program's own
# file through ProgramFileRead, ProgramFileSeek and ProgramFileSize and reports through
# ErrorBox, which come from korvalin_extractor (Win32 on the stand-in, as in the stub) or from
# mksfx's checker (the file it checks, the boxes recorded).
set(KORVALIN_DECODE_SOURCES ${KORVALIN_CORE_SOURCES})
list(FILTER KORVALIN_DECODE_SOURCES INCLUDE REGEX "/decode/[^/]*\\.cpp$")
set(KORVALIN_SCAN_SOURCES ${KORVALIN_CORE_SOURCES})
list(FILTER KORVALIN_SCAN_SOURCES INCLUDE REGEX "/extract/scan/[^/]*\\.cpp$")
# Unmangled names as the linker sees them: 32-bit Windows puts an underscore in front.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KORVALIN_C_PREFIX _)
endif()
set(KORVALIN_SEAM_SYMBOLS -Wl,--undefined=${KORVALIN_C_PREFIX}ReadCompressed
    -Wl,--undefined=${KORVALIN_C_PREFIX}WriteDecoded)

add_library(korvalin_decode STATIC ${KORVALIN_DECODE_SOURCES})
target_include_directories(korvalin_decode PUBLIC ${PROJECT_SOURCE_DIR})

add_library(korvalin_decode_memory STATIC ${PROJECT_SOURCE_DIR}/decode/memory/memory_stream.cpp)
target_link_libraries(korvalin_decode_memory PUBLIC korvalin_decode)
target_link_options(korvalin_decode_memory INTERFACE ${KORVALIN_SEAM_SYMBOLS})

add_library(korvalin_scan STATIC ${KORVALIN_SCAN_SOURCES})
target_include_directories(korvalin_scan PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvalin_scan PUBLIC korvalin_decode)

add_subdirectory(${PROJECT_SOURCE_DIR}/lib/cp1252 ${CMAKE_BINARY_DIR}/lib/cp1252)
add_subdirectory(${PROJECT_SOURCE_DIR}/lib/readahead ${CMAKE_BINARY_DIR}/lib/readahead)
