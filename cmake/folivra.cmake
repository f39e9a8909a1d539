# Shared helpers for the module CMakeLists files.

# folivra_test_executable(NAME SOURCES ... LIBS ...)
# One test executable per library; every GoogleTest case is registered in ctest.
function(folivra_test_executable name)
  if(NOT FOLIVRA_TESTS)
    return()
  endif()
  # DISCOVERY_FILTER: a --gtest_filter for the discovered tests, for tests that only make sense
  # inside a ctest entry of their own (one that needs a fixture or an environment).
  # FIXTURES: ctest fixtures (set up by tests of their own) that every discovered test needs.
  cmake_parse_arguments(ARG "" "DISCOVERY_FILTER" "SOURCES;LIBS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(filter_args)
  if(ARG_DISCOVERY_FILTER)
    set(filter_args TEST_FILTER ${ARG_DISCOVERY_FILTER})
  endif()
  set(fixture_args)
  if(ARG_FIXTURES)
    set(fixture_args FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${filter_args}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "FOLIVRA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${fixture_args})
  # Discovered tests take one environment entry only, so the folders are also compiled in.
  target_compile_definitions(${name} PRIVATE
    FOLIVRA_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FOLIVRA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# folivra_benchmark(NAME SOURCES ... LIBS ...)
# folivra_fast_allocator(target): the executable allocates through mimalloc instead of the C
# library's malloc. A compile makes and drops millions of small records (content, frames, memo
# records) from several threads; mimalloc's per-thread pages make that about a tenth faster
# overall. Left out under the sanitizers, which bring an allocator of their own.
option(FOLIVRA_MIMALLOC "Link the executables with mimalloc" ON)
function(folivra_fast_allocator target)
  if(NOT FOLIVRA_MIMALLOC OR "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "sanitize")
    return()
  endif()
  find_library(FOLIVRA_MIMALLOC_LIBRARY NAMES mimalloc)
  if(NOT FOLIVRA_MIMALLOC_LIBRARY)
    message(FATAL_ERROR "mimalloc not found: run scripts/install-deps (libmimalloc-dev)")
  endif()
  # First among the libraries, so that its malloc is the one every library binds to; kept even
  # though nothing names it before the libraries that call malloc (the toolchain links only
  # what is used, and goes on doing so after it).
  target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ${FOLIVRA_MIMALLOC_LIBRARY} -Wl,--as-needed)
  find_path(FOLIVRA_MIMALLOC_INCLUDE mimalloc.h)
  if(NOT FOLIVRA_MIMALLOC_INCLUDE)
    message(FATAL_ERROR "mimalloc.h not found: run scripts/install-deps (libmimalloc-dev)")
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/mimalloc_options.cpp)
  target_include_directories(${target} PRIVATE ${FOLIVRA_MIMALLOC_INCLUDE})
  target_compile_definitions(${target} PRIVATE FOLIVRA_MIMALLOC_LINKED=1)
endfunction()

function(folivra_benchmark name)
  if(NOT FOLIVRA_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  folivra_fast_allocator(${name})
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

# folivra_woff2_fonts(TARGET name SYMBOL symbol TABLE file.tsv SOURCES dir)
# Compresses the TTF files that a font table names into WOFF2 with woff2_compress at build
# time and embeds them, with the table itself, through folivra_embed. Each table row is
# tab-separated: family, WOFF2 file name, weight, italic flag, TTF path below SOURCES;
# lines starting with '#' are comments. A TTF that is not installed is left out with a
# warning (scripts/install-deps installs them), so the rest of the build still works.
function(folivra_woff2_fonts)
  cmake_parse_arguments(ARG "" "TARGET;SYMBOL;TABLE;SOURCES" "" ${ARGN})
  find_program(WOFF2_COMPRESS woff2_compress)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_woff2)
  file(MAKE_DIRECTORY ${out_dir})
  get_filename_component(table_name ${ARG_TABLE} NAME)
  configure_file(${ARG_TABLE} ${out_dir}/${table_name} COPYONLY)
  set(embedded ${out_dir}/${table_name})
  set(missing "")
  file(STRINGS ${ARG_TABLE} rows)
  foreach(row IN LISTS rows)
    if(row MATCHES "^#" OR row STREQUAL "")
      continue()
    endif()
    string(REPLACE "\t" ";" cells "${row}")
    list(GET cells 1 woff2_name)
    list(GET cells 4 ttf)
    set(ttf ${ARG_SOURCES}/${ttf})
    if(NOT WOFF2_COMPRESS OR NOT EXISTS ${ttf})
      list(APPEND missing ${woff2_name})
      continue()
    endif()
    string(REGEX REPLACE "\\.woff2$" "" stem ${woff2_name})
    add_custom_command(
      OUTPUT ${out_dir}/${woff2_name}
      COMMAND ${CMAKE_COMMAND} -E copy ${ttf} ${out_dir}/${stem}.ttf
      COMMAND ${WOFF2_COMPRESS} ${out_dir}/${stem}.ttf
      COMMAND ${CMAKE_COMMAND} -E remove ${out_dir}/${stem}.ttf
      DEPENDS ${ttf}
      COMMENT "WOFF2 ${woff2_name}"
      VERBATIM)
    list(APPEND embedded ${out_dir}/${woff2_name})
  endforeach()
  if(missing)
    message(WARNING "Fonts left out of the build (run scripts/install-deps): ${missing}")
  endif()
  folivra_embed(TARGET ${ARG_TARGET} SYMBOL ${ARG_SYMBOL} BASE ${out_dir} FILES ${embedded})
endfunction()
