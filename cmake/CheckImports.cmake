# Fails unless PROGRAM imports only DLLs that come with Windows itself, so that
# it runs on a machine with nothing else installed.
# Usage: cmake -DOBJDUMP=<objdump> -DPROGRAM=<program.exe> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.16)

set(windows_dlls ADVAPI32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL SHELL32.DLL
                 USER32.DLL)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
# A program that imports nothing was not read right.
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM} imports no DLL")
endif()

set(foreign)
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOUPPER "${dll}" name)
  if(NOT name IN_LIST windows_dlls)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} needs DLLs that do not come with Windows: ${foreign}")
endif()
