# cmake --install of the host tree into a scratch prefix, then a pack with the installed
# mksfx alone: the stub from its data folder, the program stripped, the manual page the
# same text as --help.
#   cmake -DTREE=build/host -DSCRATCH=DIR -DPYTHON=python3 -DSOURCE=. -P install_check.cmake
if(NOT EXISTS ${TREE}/../win32/sfxstub.exe)
  message("no Win32 stub beside ${TREE}: skipped")
  return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${SCRATCH}/prefix RESULT_VARIABLE status OUTPUT_QUIET)
file(GLOB_RECURSE installed RELATIVE ${SCRATCH}/prefix ${SCRATCH}/prefix/*)
list(SORT installed)
if(NOT status EQUAL 0 OR NOT installed STREQUAL "bin/mksfx;share/korvalin-sfx/sfxstub.exe;share/man/man1/mksfx.1")
  message(FATAL_ERROR "cmake --install gave status ${status} and installed: ${installed}")
endif()
set(bin ${SCRATCH}/prefix/bin/mksfx)

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/prefix/share/korvalin-sfx/sfxstub.exe
                        ${TREE}/../win32/sfxstub.exe RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed sfxstub.exe is not the Win32 tree's")
endif()
# Stripped: no symbol table, no debugging sections.
execute_process(COMMAND readelf -S -W ${bin} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_")
  message(FATAL_ERROR "the installed mksfx is not stripped:\n${sections}")
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE}/tools/help_to_man.py --check ${bin} ${SCRATCH}/prefix/share/man/man1/mksfx.1
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed manual page is not the installed mksfx's --help")
endif()
# The page as man shows it, with every warning the formatter has.
execute_process(COMMAND groff -man -Tutf8 -ww -z ${SCRATCH}/prefix/share/man/man1/mksfx.1
                ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on the manual page: ${warnings}")
endif()

# A pack with the installed program, no --stub, then its own test of the result.
file(WRITE ${SCRATCH}/src/liesmich.txt "Installiert.\n")
execute_process(COMMAND ${bin} -q ${SCRATCH}/src -o ${SCRATCH}/paket.exe RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed mksfx did not pack: ${said}")
endif()
execute_process(COMMAND ${bin} --test ${SCRATCH}/paket.exe RESULT_VARIABLE status OUTPUT_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said MATCHES "OK +liesmich.txt")
  message(FATAL_ERROR "--test of what the installed mksfx packed: ${said}")
endif()
file(READ ${SCRATCH}/paket.exe front LIMIT 4096 HEX)
file(READ ${SCRATCH}/prefix/share/korvalin-sfx/sfxstub.exe stub LIMIT 4096 HEX)
if(NOT front STREQUAL stub)
  message(FATAL_ERROR "the packed file does not start with the installed stub")
endif()
file(REMOVE_RECURSE ${SCRATCH})
