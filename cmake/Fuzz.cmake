# The fuzz build (KIBORO_FUZZ): clang's libFuzzer over the Qt-free layers, everything compiled with
# coverage and AddressSanitizer/UndefinedBehaviorSanitizer, so that any fault ends a run with the
# input that caused it. Configure it in a build folder of its own with clang:
#     cmake -S . -B build-fuzz -G Ninja -DKIBORO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KIBORO_FUZZ needs clang with libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

target_compile_options(kiboro_flags INTERFACE
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(kiboro_flags INTERFACE -fsanitize=address,undefined)

# kiboro_add_fuzzer(NAME SOURCES ... LIBS ...): one libFuzzer program; its seed corpus is
# fuzz/corpus/NAME.
function(kiboro_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} kiboro_flags)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
