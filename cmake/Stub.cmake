# The real stub: i686, no C runtime, only the four system DLLs, PE subsystem 4.0, Pentium code.
set(CMAKE_CXX_STANDARD_LIBRARIES "")
set(CMAKE_C_STANDARD_LIBRARIES "")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Win32 promises a stack aligned to 4 bytes only, and nothing here needs more, so no frame
# pads it to 16; nor is code padded to align functions, loops or jump targets, nor a loop's
# test copied ahead of it, which the decoding loops, measured with and without, do not miss.
set(STUB_COMPILE_OPTIONS -Os -march=pentium -mtune=pentium -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-ident
    -fno-threadsafe-statics -fno-tree-loop-distribute-patterns -fomit-frame-pointer
    -mpreferred-stack-boundary=2 -falign-functions=1 -falign-jumps=1 -falign-loops=1 -falign-labels=1
    -fno-tree-ch -Wall -Wextra)

set(ICON_FILE ${CMAKE_BINARY_DIR}/icon.ico)
add_custom_command(OUTPUT ${ICON_FILE}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py
          ${PROJECT_SOURCE_DIR}/resources/icon.txt ${ICON_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon.txt ${PROJECT_SOURCE_DIR}/tools/make_icon.py)
# The project's version, set once in the top CMakeLists, goes into the version resource and
# the manifest.
configure_file(${PROJECT_SOURCE_DIR}/resources/version.h.in ${CMAKE_BINARY_DIR}/version.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/stub.manifest ${CMAKE_BINARY_DIR}/stub.manifest @ONLY)
set(STUB_RC ${CMAKE_BINARY_DIR}/stub.rc)
configure_file(${PROJECT_SOURCE_DIR}/resources/stub.rc ${STUB_RC} COPYONLY)
set_source_files_properties(${STUB_RC} PROPERTIES OBJECT_DEPENDS
    "${ICON_FILE};${CMAKE_BINARY_DIR}/version.h;${CMAKE_BINARY_DIR}/stub.manifest;${PROJECT_SOURCE_DIR}/extract/scan/texts.h;${PROJECT_SOURCE_DIR}/ui/resource_ids.h")

# The objects are linked twice: the stub itself and a twin at another image base, which
# the check compares with it to find every absolute address the relocation table must cover.
add_library(sfxstub_objects OBJECT ${KORVALIN_CORE_SOURCES}
            ${PROJECT_SOURCE_DIR}/extract/nocrt_win32.cpp ${STUB_RC})
target_include_directories(sfxstub_objects PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
target_compile_options(sfxstub_objects PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_COMPILE_OPTIONS}>)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${PROJECT_SOURCE_DIR} -I${CMAKE_BINARY_DIR} -c 1252")
# The CRC loop, which every output byte passes through, and the inflate loop, which makes
# most of them, are worth their size at -O2.
set_source_files_properties(${PROJECT_SOURCE_DIR}/decode/crc.cpp ${PROJECT_SOURCE_DIR}/decode/inflate_codes.cpp
    TARGET_DIRECTORY sfxstub_objects PROPERTIES COMPILE_OPTIONS -O2)

# Windows 95 ignores DllCharacteristics and loads at the preferred base; later Windows get
# DEP, ASLR (hence the relocation table), no SEH handlers (the stub registers none: its
# non-local exit is the compiler's setjmp) and no terminal-server compatibility shims.
set(STUB_LINK_OPTIONS -nostdlib -nostartfiles -s
    -Wl,-e,_RunExtractor@0 -Wl,--subsystem,windows:4.0 -Wl,--major-os-version,4 -Wl,--minor-os-version,0
    -Wl,--no-insert-timestamp -Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--nxcompat
    -Wl,--no-seh -Wl,--tsaware)
foreach(image sfxstub_unstamped sfxstub_rebased)
  add_executable(${image} WIN32 $<TARGET_OBJECTS:sfxstub_objects>)
  target_link_options(${image} PRIVATE ${STUB_LINK_OPTIONS})
  target_link_libraries(${image} PRIVATE kernel32 user32 comctl32 shell32 gcc)
  # Keep the toolchain's default libraries (msvcrt, mingw startup) out of the link.
  set_target_properties(${image} PROPERTIES LINKER_LANGUAGE CXX)
endforeach()
set_target_properties(sfxstub_unstamped PROPERTIES OUTPUT_NAME sfxstub-unstamped)
# The map file turns addresses in a profile of the stub into function names.
target_link_options(sfxstub_unstamped PRIVATE -Wl,-Map,${CMAKE_BINARY_DIR}/sfxstub.map)
set_target_properties(sfxstub_rebased PROPERTIES OUTPUT_NAME sfxstub-rebased)
target_link_options(sfxstub_rebased PRIVATE -Wl,--image-base,0x10000000)

set(STUB ${CMAKE_BINARY_DIR}/sfxstub.exe)
add_custom_command(OUTPUT ${STUB}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stamp_image.py
          $<TARGET_FILE:sfxstub_unstamped> ${STUB}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_stub.py ${STUB}
          $<TARGET_FILE:sfxstub_rebased>
  DEPENDS sfxstub_unstamped sfxstub_rebased ${PROJECT_SOURCE_DIR}/tools/stamp_image.py ${PROJECT_SOURCE_DIR}/tools/check_stub.py
          ${PROJECT_SOURCE_DIR}/tools/pe_layout.py ${PROJECT_SOURCE_DIR}/extract/scan/pe_layout.h
  COMMENT "Stamping and checking the stub")
add_custom_target(sfxstub ALL DEPENDS ${STUB})
