# Shared helpers for the module CMakeLists files.

# folivra_test_executable(NAME SOURCES ... LIBS ...)
# One test executable per library; every GoogleTest case is registered in ctest.
function(folivra_test_executable name)
  if(NOT FOLIVRA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "FOLIVRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};FOLIVRA_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# folivra_benchmark(NAME SOURCES ... LIBS ...)
function(folivra_benchmark name)
  if(NOT FOLIVRA_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
