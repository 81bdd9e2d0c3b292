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

# The extractor's code compiled for the host. Every program that runs extraction code links it.
add_library(korvalin_core STATIC ${KORVALIN_CORE_SOURCES})
target_include_directories(korvalin_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korvalin_core PUBLIC korvalin_platform)

# Tests run the real stub's bytes on the stand-in; by default the one scripts/build.sh makes.
set(KORVALIN_STUB "${PROJECT_SOURCE_DIR}/build/win32/sfxstub.exe" CACHE FILEPATH "The stamped Win32 stub")
# A small stamped image with the stub's layout, for tests that need an image but not a program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/testimage.bin
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stamp_image.py --test-image ${CMAKE_BINARY_DIR}/testimage.bin
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/stamp_image.py ${PROJECT_SOURCE_DIR}/extract/imagecheck.h)
add_custom_target(testimage ALL DEPENDS ${CMAKE_BINARY_DIR}/testimage.bin)
