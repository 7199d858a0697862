find_package(GTest REQUIRED)
include(GoogleTest)

option(KELVANE_UNITY_TESTS "Compile the test programs in batches of source files" OFF)

# kelvane_test(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>]
#              [PROPERTIES <ctest properties...>])
# One GoogleTest executable whose cases ctest runs under the given label;
# PROPERTIES (key value pairs, such as FIXTURES_REQUIRED) go to every case.
function(kelvane_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "kelvane_test(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kelvane_options kelvane_test_support GTest::gtest GTest::gmock
                                        GTest::gtest_main
                                        ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KELVANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(KELVANE_SANITIZE AND NOT KELVANE_FUZZ)
    # The libraries under test keep their optimisation; the test programs
    # themselves only drive them, and unoptimised they build in about half
    # the time under the sanitizers.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(KELVANE_UNITY_TESTS)
    # Test files share most of their headers and templates (GoogleTest, Qt,
    # the core); compiled in batches, each is instantiated once per batch.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 120)
endfunction()
