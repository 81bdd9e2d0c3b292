# The real stub: i686, no C runtime, only the four system DLLs, PE subsystem 4.0, Pentium code.
set(CMAKE_CXX_STANDARD_LIBRARIES "")
set(CMAKE_C_STANDARD_LIBRARIES "")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(STUB_COMPILE_OPTIONS -Os -march=pentium -mtune=pentium -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-ident
    -fno-threadsafe-statics -fno-tree-loop-distribute-patterns -fomit-frame-pointer
    -Wall -Wextra -Werror)

set(ICON_FILE ${CMAKE_BINARY_DIR}/icon.ico)
add_custom_command(OUTPUT ${ICON_FILE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py
          ${PROJECT_SOURCE_DIR}/resources/icon.txt ${ICON_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon.txt ${PROJECT_SOURCE_DIR}/tools/make_icon.py)
configure_file(${PROJECT_SOURCE_DIR}/resources/stub.manifest ${CMAKE_BINARY_DIR}/stub.manifest COPYONLY)
set(STUB_RC ${CMAKE_BINARY_DIR}/stub.rc)
configure_file(${PROJECT_SOURCE_DIR}/resources/stub.rc ${STUB_RC} COPYONLY)
set_source_files_properties(${STUB_RC} PROPERTIES OBJECT_DEPENDS ${ICON_FILE})

add_executable(sfxstub_unstamped WIN32 ${KORVALIN_CORE_SOURCES}
               ${PROJECT_SOURCE_DIR}/extract/nocrt_win32.cpp ${STUB_RC})
set_target_properties(sfxstub_unstamped PROPERTIES OUTPUT_NAME sfxstub-unstamped)
target_include_directories(sfxstub_unstamped PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(sfxstub_unstamped PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_COMPILE_OPTIONS}>)
# The CRC loop, which every output byte passes through, is worth its size at -O2. (The inflate
# loop gains too, but its 350 bytes move the code behind it: a layout that the damaged-image
# fixtures, which flip a bit in the middle of the image, depend on.)
set_source_files_properties(${PROJECT_SOURCE_DIR}/decode/crc.cpp
    TARGET_DIRECTORY sfxstub_unstamped PROPERTIES COMPILE_OPTIONS -O2)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${PROJECT_SOURCE_DIR} -I${CMAKE_BINARY_DIR} -c 1252")
target_link_options(sfxstub_unstamped PRIVATE -nostdlib -nostartfiles -s
    -Wl,-e,_RunExtractor@0 -Wl,--subsystem,windows:4.0 -Wl,--major-os-version,4 -Wl,--minor-os-version,0
    -Wl,-Map,${CMAKE_BINARY_DIR}/sfxstub.map -Wl,--no-insert-timestamp -Wl,--disable-dynamicbase -Wl,--disable-nxcompat -Wl,--disable-reloc-section)
target_link_libraries(sfxstub_unstamped PRIVATE kernel32 user32 comctl32 shell32 gcc)
# Keep the toolchain's default libraries (msvcrt, mingw startup) out of the link.
set_target_properties(sfxstub_unstamped PROPERTIES LINKER_LANGUAGE CXX)


set(STUB ${CMAKE_BINARY_DIR}/sfxstub.exe)
add_custom_command(OUTPUT ${STUB}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stamp_image.py
          $<TARGET_FILE:sfxstub_unstamped> ${STUB}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_stub.py ${STUB}
  DEPENDS sfxstub_unstamped ${PROJECT_SOURCE_DIR}/tools/stamp_image.py ${PROJECT_SOURCE_DIR}/tools/check_stub.py
  COMMENT "Stamping and checking the stub")
add_custom_target(sfxstub ALL DEPENDS ${STUB})
