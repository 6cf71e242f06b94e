# Proves that a Windows binary imports only Windows system DLLs (the runtime
# is linked statically), by reading the import table with objdump -p.

# Windows system DLLs a module of this project may import. msvcrt.dll is the
# system C runtime that mingw-w64 binaries always use; winmm.dll carries the
# multimedia timers.
set(ZELO_SYSTEM_DLLS
  kernel32.dll user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll shell32.dll
  msvcrt.dll winmm.dll)

# zelo_check_system_imports(target [NAME test] [ALLOWED dll ...]): a CTest
# test (default name <target>.SystemImportsOnly) that fails when the target
# imports any DLL not in ALLOWED (default ZELO_SYSTEM_DLLS; names compared
# without case).
function(zelo_check_system_imports target)
  cmake_parse_arguments(C "" "NAME" "ALLOWED" ${ARGN})
  if(NOT C_NAME)
    set(C_NAME ${target}.SystemImportsOnly)
  endif()
  if(NOT C_ALLOWED)
    set(C_ALLOWED ${ZELO_SYSTEM_DLLS})
  endif()
  string(REPLACE ";" "," allowed "${C_ALLOWED}")
  add_test(NAME ${C_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DOBJDUMP=${CMAKE_OBJDUMP}
      -DBINARY=$<TARGET_FILE:${target}>
      -DALLOWED=${allowed}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_system_imports.cmake)
  set_tests_properties(${C_NAME} PROPERTIES LABELS "imports")
endfunction()
