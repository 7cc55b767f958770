# Flags shared by every target of the project: one interface target carries them.
add_library(kiboro_flags INTERFACE)
target_compile_features(kiboro_flags INTERFACE cxx_std_20)
target_compile_options(kiboro_flags INTERFACE -Wall -Wextra -Wpedantic)
if(KIBORO_WERROR)
  target_compile_options(kiboro_flags INTERFACE -Werror)
endif()
if(KIBORO_SANITIZE)
  target_compile_options(kiboro_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(kiboro_flags INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(kiboro_flags INTERFACE
  KIBORO_VERSION="${PROJECT_VERSION}"
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)

# kiboro_add_test(NAME LABEL unit|browser|e2e SOURCES ... LIBS ... [TIMEOUT seconds])
# Browser and end-to-end tests are left out of the Qt-free build.
function(kiboro_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(KIBORO_UNIT_ONLY AND NOT T_LABEL STREQUAL "unit")
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main kiboro_flags)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KIBORO_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KIBORO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_LABEL STREQUAL "unit")
    # gtest_discover_tests passes only the first entry of an ENVIRONMENT list on to the tests,
    # so the environment comes from a wrapper that both discovery and the test runs go through.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/with-test-env.sh)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()
