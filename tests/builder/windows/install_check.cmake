# cmake --install of the Windows builder's tree puts mksfx.exe and the stub into one folder,
# bin/, where mksfx.exe finds the stub; the stub is the stamped one of the Win32 tree.
#   cmake -DTREE=build/mingw-mksfx -DSTUB=build/win32/sfxstub.exe -DSCRATCH=DIR -P install_check.cmake
if(NOT EXISTS ${TREE}/CMakeCache.txt OR NOT EXISTS ${TREE}/mksfx.exe)
  message("no Windows builder in ${TREE}: skipped")
  return()
endif()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${SCRATCH} RESULT_VARIABLE status OUTPUT_QUIET)
file(GLOB_RECURSE installed RELATIVE ${SCRATCH} ${SCRATCH}/*)
list(SORT installed)
if(NOT status EQUAL 0 OR NOT installed STREQUAL "bin/mksfx.exe;bin/sfxstub.exe")
  message(FATAL_ERROR "cmake --install gave status ${status} and installed: ${installed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/bin/sfxstub.exe ${STUB} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed sfxstub.exe is not ${STUB}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
