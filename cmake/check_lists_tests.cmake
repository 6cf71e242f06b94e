# cmake [-DEMULATOR=wine-run] -DPROGRAM=test.exe -P check_lists_tests.cmake
cmake_minimum_required(VERSION 3.25)
# Fails unless the GoogleTest program runs and lists at least one test. Its
# tests are found by running it the same way; a program that lists nothing
# would otherwise give no tests and a run that passes.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${out}${err}")
endif()
# Each test is a line indented under its suite's line.
string(REGEX MATCHALL "(^|\n)  [^ \r\n]" tests "${out}")
list(LENGTH tests count)
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no tests:\n${out}${err}")
endif()
message(STATUS "${PROGRAM} lists ${count} tests")
