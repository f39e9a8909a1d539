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

# folivra_embed(TARGET name SYMBOL symbol BASE dir FILES f1 f2 ...)
# Builds a static library that holds the files' bytes (via .incbin, so large files cost
# nothing at compile time) and a generated header "<symbol>.h" with
#   std::string_view <symbol>(std::string_view relative_path);   // empty view when unknown
# where relative_path is the file's path relative to BASE, with forward slashes.
function(folivra_embed)
  cmake_parse_arguments(ARG "" "TARGET;SYMBOL;BASE" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_embed)
  set(header ${out_dir}/${ARG_SYMBOL}.h)
  set(source ${out_dir}/${ARG_SYMBOL}.cpp)
  file(MAKE_DIRECTORY ${out_dir})
  file(WRITE ${header}.in
    "#pragma once\n#include <string_view>\n"
    "std::string_view ${ARG_SYMBOL}(std::string_view relative_path);\n")
  configure_file(${header}.in ${header} COPYONLY)
  set(body "#include \"${ARG_SYMBOL}.h\"\n#include <cstddef>\n#include <cstring>\n")
  set(table "")
  set(i 0)
  set(abs_files "")
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND abs_files ${abs})
    file(RELATIVE_PATH rel ${ARG_BASE} ${abs})
    string(APPEND body
      "asm(\".section .rodata\\n.balign 16\\n.global ${ARG_SYMBOL}_${i}_begin\\n${ARG_SYMBOL}_${i}_begin:\\n"
      ".incbin \\\"${abs}\\\"\\n.global ${ARG_SYMBOL}_${i}_end\\n${ARG_SYMBOL}_${i}_end:\\n.byte 0\\n.previous\\n\");\n"
      "extern \"C\" const char ${ARG_SYMBOL}_${i}_begin[];\nextern \"C\" const char ${ARG_SYMBOL}_${i}_end[];\n")
    string(APPEND table "  {\"${rel}\", ${ARG_SYMBOL}_${i}_begin, ${ARG_SYMBOL}_${i}_end},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND body
    "namespace {\nstruct Entry { const char* name; const char* begin; const char* end; };\n"
    "const Entry kEntries[] = {\n${table}  {nullptr, nullptr, nullptr}};\n}\n"
    "std::string_view ${ARG_SYMBOL}(std::string_view path) {\n"
    "  for (const Entry* e = kEntries; e->name; ++e)\n"
    "    if (path == e->name) return {e->begin, static_cast<std::size_t>(e->end - e->begin)};\n"
    "  return {};\n}\n")
  file(WRITE ${source}.in "${body}")
  configure_file(${source}.in ${source} COPYONLY)
  add_library(${ARG_TARGET} STATIC ${source})
  target_include_directories(${ARG_TARGET} PUBLIC ${out_dir})
  # Re-assemble when an embedded file changes.
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${abs_files}")
endfunction()
