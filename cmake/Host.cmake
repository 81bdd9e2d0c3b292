# Native build against the stand-in: strict warnings (errors with KORVALIN_WERROR), optional sanitizers.
add_compile_options(-Wall -Wextra)
if(KORVALIN_WERROR)
  add_compile_options(-Werror)
endif()
if(KORVALIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# The extractor's code compiled for the host, in layers. The decoders (korvalin_decode) call
# nothing outside decode/ but ReadCompressed and WriteDecoded, which a program takes from
# exactly one of two places: korvalin_extractor (the archive file and the output file on the
# stand-in, as the stub does) or korvalin_decode_memory (memory to memory, for tests,
# benchmarks and mksfx). Each names its two functions to the linker, so its definitions are
# always linked: a program that links both fails to link instead of using one by accident.
set(KORVALIN_DECODE_SOURCES ${KORVALIN_CORE_SOURCES})
list(FILTER KORVALIN_DECODE_SOURCES INCLUDE REGEX "/decode/[^/]*\\.cpp$")
set(KORVALIN_EXTRACT_SOURCES ${KORVALIN_CORE_SOURCES})
list(REMOVE_ITEM KORVALIN_EXTRACT_SOURCES ${KORVALIN_DECODE_SOURCES} ${PROJECT_SOURCE_DIR}/extract/decode_io.cpp)
set(KORVALIN_SEAM_SYMBOLS -Wl,--undefined=ReadCompressed -Wl,--undefined=WriteDecoded)

add_library(korvalin_decode STATIC ${KORVALIN_DECODE_SOURCES})
target_include_directories(korvalin_decode PUBLIC ${PROJECT_SOURCE_DIR})

add_library(korvalin_decode_memory STATIC ${PROJECT_SOURCE_DIR}/decode/memory/memory_stream.cpp)
target_link_libraries(korvalin_decode_memory PUBLIC korvalin_decode)
target_link_options(korvalin_decode_memory INTERFACE ${KORVALIN_SEAM_SYMBOLS})

# The walk, the entry writer and the dialogs on the stand-in, without the decoders' input and
# output: the scan of mksfx uses this much.
add_library(korvalin_core STATIC ${KORVALIN_EXTRACT_SOURCES})
target_include_directories(korvalin_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvalin_core PUBLIC korvalin_decode korvalin_platform)

# The whole extractor. Every program that runs the extraction as the stub does links it.
add_library(korvalin_extractor STATIC ${PROJECT_SOURCE_DIR}/extract/decode_io.cpp)
target_link_libraries(korvalin_extractor PUBLIC korvalin_core)
target_link_options(korvalin_extractor INTERFACE ${KORVALIN_SEAM_SYMBOLS})

# Tests run the real stub's bytes on the stand-in; by default the one scripts/build.sh makes.
set(KORVALIN_STUB "${PROJECT_SOURCE_DIR}/build/win32/sfxstub.exe" CACHE FILEPATH "The stamped Win32 stub")
# A small stamped image with the stub's layout, for tests that need an image but not a program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/testimage.bin
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stamp_image.py --test-image ${CMAKE_BINARY_DIR}/testimage.bin
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/stamp_image.py ${PROJECT_SOURCE_DIR}/extract/imagecheck.h)
add_custom_target(testimage ALL DEPENDS ${CMAKE_BINARY_DIR}/testimage.bin)
