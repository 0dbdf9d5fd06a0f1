# Helpers that give every library the same shape: kv_library, kv_tests, kv_bench and kv_fuzz.

set(KV_LIBS_DIR "${PROJECT_SOURCE_DIR}/libs")

# kv_library(<name> SOURCES ... DEPS ...): the library target kv_<name>, aliased kv::<name>.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kv_${name} STATIC ${ARG_SOURCES})
  add_library(kv::${name} ALIAS kv_${name})
  target_include_directories(kv_${name} PUBLIC "${KV_LIBS_DIR}")
  target_link_libraries(kv_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kv_tests(<name> SOURCES ... [DEPS ...]): one GoogleTest executable per library, each test a CTest case.
function(kv_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE kv::${name} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()

# kv_bench(<name> SOURCES ... [DEPS ...]): a Google Benchmark executable, built but never run by CI.
function(kv_bench name)
  if(NOT KV_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE kv::${name} ${ARG_DEPS} benchmark::benchmark)
endfunction()

# kv_fuzz(<harness> LIB <lib> SOURCE <file> CORPUS <dir> [DEPS ...]): a libFuzzer harness.
# With KV_FUZZ and clang it links against libFuzzer; in every build it is also linked with a replay driver
# that CTest runs over the seed corpus, so the harness stays compiled and its seeds stay clean.
function(kv_fuzz harness)
  cmake_parse_arguments(ARG "" "LIB;SOURCE;CORPUS" "DEPS" ${ARGN})
  if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_${harness} ${ARG_SOURCE})
    target_link_libraries(fuzz_${harness} PRIVATE kv::${ARG_LIB} ${ARG_DEPS})
    target_compile_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
  endif()
  if(KV_TESTS)
    add_executable(replay_${harness} ${ARG_SOURCE} "${KV_LIBS_DIR}/base/fuzz/replay_main.cpp")
    target_link_libraries(replay_${harness} PRIVATE kv::${ARG_LIB} ${ARG_DEPS})
    add_test(NAME fuzz_replay.${harness} COMMAND replay_${harness} "${ARG_CORPUS}")
    set_tests_properties(fuzz_replay.${harness} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# kv_glob_library(<name> DEPS ... [TEST_DEPS ...] [BENCH_DEPS ...]): a library laid out the standard way,
# found by globbing so that adding a module needs no edit here:
#   *.cpp                       the library kv_<name>
#   tests/*.cpp                 one test executable <name>_tests
#   bench/<x>.cpp               one benchmark executable per file, <name>_<x>_bench
#   fuzz/<x>_fuzz.cpp           one libFuzzer harness per file, its seeds in fuzz/corpus/<x>/
function(kv_glob_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(sources)
    kv_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    add_library(kv_${name} INTERFACE)
    add_library(kv::${name} ALIAS kv_${name})
    target_include_directories(kv_${name} INTERFACE "${KV_LIBS_DIR}")
    target_link_libraries(kv_${name} INTERFACE ${ARG_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(tests)
    kv_tests(${name} SOURCES ${tests} DEPS ${ARG_TEST_DEPS})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS "${dir}/bench/*.cpp")
  foreach(b IN LISTS benches)
    get_filename_component(stem "${b}" NAME_WE)
    if(KV_BENCH)
      add_executable(${name}_${stem}_bench "${b}")
      target_link_libraries(${name}_${stem}_bench PRIVATE kv::${name} ${ARG_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
    endif()
  endforeach()
  file(GLOB fuzzers CONFIGURE_DEPENDS "${dir}/fuzz/*_fuzz.cpp")
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem "${f}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    kv_fuzz(${name}_${stem} LIB ${name} SOURCE "${f}" CORPUS "${dir}/fuzz/corpus/${stem}")
  endforeach()
endfunction()
