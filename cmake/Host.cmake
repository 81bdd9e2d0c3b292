# Native build against the stand-in: strict warnings, optional sanitizers.
add_compile_options(-Wall -Wextra -Werror)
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
