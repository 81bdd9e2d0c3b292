# Native build against the stand-in: strict warnings (errors with KORVALIN_WERROR), optional sanitizers.
add_compile_options(-Wall -Wextra)
if(KORVALIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ExtractorLayers.cmake)

# The whole extractor on the stand-in: the run, the walk, the entry writer, the program file,
# the decoders' input and output (extract/) and the dialogs (ui/), which call each other: the
# run opens the dialogs, and Cancel in the progress dialog makes the run's next path climb its
# folders again. Every program that runs the extraction as the stub does links it.
set(KORVALIN_EXTRACT_SOURCES ${KORVALIN_CORE_SOURCES})
list(FILTER KORVALIN_EXTRACT_SOURCES INCLUDE REGEX "/(extract|ui)/[^/]*\\.cpp$")
add_library(korvalin_extractor STATIC ${KORVALIN_EXTRACT_SOURCES})
target_include_directories(korvalin_extractor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvalin_extractor PUBLIC korvalin_scan korvalin_standin)
# The scan, which comes after it on the link line, calls these; naming them brings them in
# first, as the seam's names bring in the decoders' input and output.
target_link_options(korvalin_extractor INTERFACE -Wl,--undefined=ProgramFileRead -Wl,--undefined=ProgramFileSeek
                    -Wl,--undefined=ProgramFileSize -Wl,--undefined=ErrorBox ${KORVALIN_SEAM_SYMBOLS})

# Tests run the real stub's bytes on the stand-in; by default the one scripts/build.sh makes.
set(KORVALIN_STUB "${PROJECT_SOURCE_DIR}/build/win32/sfxstub.exe" CACHE FILEPATH "The stamped Win32 stub")
# A small stamped image with the stub's layout, for tests that need an image but not a program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/testimage.bin
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stamp_image.py --test-image ${CMAKE_BINARY_DIR}/testimage.bin
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/stamp_image.py ${PROJECT_SOURCE_DIR}/tools/pe_layout.py
          ${PROJECT_SOURCE_DIR}/extract/scan/imagecheck.h ${PROJECT_SOURCE_DIR}/extract/scan/pe_layout.h)
add_custom_target(testimage ALL DEPENDS ${CMAKE_BINARY_DIR}/testimage.bin)
