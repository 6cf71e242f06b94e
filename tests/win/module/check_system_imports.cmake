# Fails unless every DLL that BINARY imports is one of Windows' own: the
# runtime must be linked in, never loaded from a DLL of the toolchain.
#   cmake -DOBJDUMP=... -DBINARY=... -P check_system_imports.cmake
cmake_policy(VERSION 3.25)
set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll shell32.dll
    msvcrt.dll winmm.dll version.dll)
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${BINARY}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${BINARY} imports nothing: not the expected import table")
endif()
foreach(line ${lines})
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    message(STATUS "not a system DLL: ${dll}")
    message(FATAL_ERROR "${BINARY} imports ${dll}, which is not a Windows system DLL")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
