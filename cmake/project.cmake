# Helpers shared by every directory.

# Build settings of the maker: the web address the About page opens and the
# one-line legal notice shown by the About page and the version block.
set(ZELO_WEBSITE_URL "https://www.brannok.com/zelo" CACHE STRING "Web address opened by the About page")
set(ZELO_LEGAL_NOTICE "Copyright (C) 2026 Brannok. All rights reserved." CACHE STRING "One-line legal notice")

# Warnings for the project's own code (never for GoogleTest or other imported code).
function(zelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A CTest test <target>.ListsTests that fails unless the test program lists at
# least one test (run under the emulator when cross-built), so that a program
# whose discovery finds nothing fails the run instead of passing as no tests.
function(zelo_check_lists_tests target)
  add_test(NAME ${target}.ListsTests
    COMMAND ${CMAKE_COMMAND}
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DPROGRAM=$<TARGET_FILE:${target}>
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_lists_tests.cmake)
  set_tests_properties(${target}.ListsTests PROPERTIES ${ARGN})
endfunction()

if(WIN32)
  # GoogleTest cross-built from Debian's sources, once for the whole tree.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  include(${CMAKE_CURRENT_LIST_DIR}/system_imports.cmake)

  # Windows' import libraries as targets of their own: with every link item a
  # target, a misspelt or missing library or target fails the configure step
  # instead of the link.
  foreach(lib advapi32 comctl32 gdi32 ksguid ole32 oleaut32 olepro32 shell32 strmiids user32 uuid version winmm)
    add_library(${lib} INTERFACE IMPORTED)
    set_target_properties(${lib} PROPERTIES INTERFACE_LINK_LIBRARIES -l${lib})
  endforeach()

  # A Windows test program, run under Wine; each GoogleTest case is one CTest test.
  # Wine tests share one prefix and the simulated camera, so they run one at a time.
  function(zelo_win_test target)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;FIXTURES;LABELS" ${ARGN})
    add_executable(${target} ${T_SOURCES})
    zelo_warnings(${target})
    target_link_libraries(${target} PRIVATE gtest gmock ${T_LIBS})
    # gtest_discover_tests cannot pass a list-valued property through, so a
    # test has one label (its area's, or "win") and at most one fixture.
    list(LENGTH T_LABELS nlabels)
    list(LENGTH T_FIXTURES nfixtures)
    if(nlabels GREATER 1 OR nfixtures GREATER 1)
      message(FATAL_ERROR "zelo_win_test(${target}): give one label and at most one fixture")
    endif()
    if(NOT T_LABELS)
      set(T_LABELS win)
    endif()
    set(props RUN_SERIAL TRUE LABELS ${T_LABELS} TIMEOUT 120)
    zelo_check_lists_tests(${target} ${props})
    if(T_FIXTURES)
      list(APPEND props FIXTURES_REQUIRED ${T_FIXTURES})
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES ${props})
  endfunction()
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  function(zelo_unit_test target)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${target} ${T_SOURCES})
    zelo_warnings(${target})
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
    if(NOT T_LABELS)
      set(T_LABELS unit)
    endif()
    gtest_discover_tests(${target} PROPERTIES LABELS ${T_LABELS})
    zelo_check_lists_tests(${target} LABELS ${T_LABELS})
  endfunction()
endif()

# From here on every link item must name a target.
set(CMAKE_LINK_LIBRARIES_ONLY_TARGETS ON)
