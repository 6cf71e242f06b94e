# libFuzzer targets, each a small clang project of its own (see scripts/run-fuzz.sh).
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# zelo_fuzz_target(NAME SOURCES harness.cpp CODE code-under-test.cpp... INCLUDES dir...)
# The code under test gets fuzzer coverage without libFuzzer's main; both
# sides run under AddressSanitizer and UndefinedBehaviorSanitizer.
function(zelo_fuzz_target target)
  cmake_parse_arguments(F "" "" "SOURCES;CODE;INCLUDES" ${ARGN})
  set(flags -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
            -Wall -Wextra -Werror)
  add_library(${target}_code STATIC ${F_CODE})
  target_include_directories(${target}_code PUBLIC ${F_INCLUDES})
  target_compile_definitions(${target}_code PRIVATE ZELO_IMAGING_SIMD=1)
  target_compile_options(${target}_code PRIVATE ${flags} -fsanitize=fuzzer-no-link)

  add_executable(${target} ${F_SOURCES})
  target_compile_options(${target} PRIVATE ${flags} -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${target}_code)
endfunction()
