# Build options and helpers shared by every subsystem.
include_guard(GLOBAL)

set(VANTOR_SANITIZE "" CACHE STRING "Sanitizer build: '', 'address' (ASan+UBSan) or 'thread' (TSan)")
option(VANTOR_CONCURRENCY_ONLY "Only add tests labelled 'concurrency' (the ThreadSanitizer build)" OFF)
set(VANTOR_TEST_PROGRAMS "" CACHE STRING
    "Only these test programs (a list of names; the optimised pass of scripts/test), and no tree checks; empty: every one")
option(VANTOR_BUILD_BENCHMARKS "Build the Google Benchmark programs under bench/" OFF)
option(VANTOR_BUILD_TESTS "Build the unit tests" ON)
option(VANTOR_BUILD_FUZZERS "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
set(VANTOR_FUZZ_SANITIZERS "address,undefined" CACHE STRING
    "Sanitizers of the libFuzzer programs besides the fuzzer ('undefined' alone: scripts/fuzz --check; 'array-bounds': scripts/test's clang tree); '' builds only the fuzzer's driver")

option(VANTOR_FUZZ_COVERAGE "Give the fuzzers coverage feedback from the libraries (off: scripts/fuzz --check, which only runs the seeds)" ON)

if(VANTOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VANTOR_FUZZ_SANITIZERS)
  # Instrument the libraries too, so the fuzzers get coverage feedback from the code under test
  # (the coverage doubles their compile time: a run of the seeds alone goes without it).
  # clang's UndefinedBehaviorSanitizer reports and goes on by default, and libFuzzer counts
  # only a stopped input as a finding: every report ends the run.
  if(VANTOR_FUZZ_COVERAGE)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(-fsanitize=${VANTOR_FUZZ_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VANTOR_FUZZ_SANITIZERS})
endif()

# The instruction set every build targets. No hot loop picks its code path at run time,
# so the product is built for one portable baseline: x86-64-v2 (SSE4.2, SSSE3, POPCNT;
# every x86-64 processor since about 2009), without FMA or AVX. The tests run the same
# code the bundle ships.
set(VANTOR_TARGET_ARCH "x86-64-v2" CACHE STRING "The -march baseline of every build ('' for the compiler's default)")
if(VANTOR_TARGET_ARCH)
  add_compile_options(-march=${VANTOR_TARGET_ARCH})
endif()

# The linker of every program and library: lld (scripts/install-deps) links the large
# sanitizer test programs in a quarter of the CPU time of the default ld.bfd.
set(VANTOR_LINKER "lld" CACHE STRING "Linker for every program and library: lld, mold, gold or '' (the compiler's default)")
if(VANTOR_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${VANTOR_LINKER}" VANTOR_HAS_LINKER_${VANTOR_LINKER})
  if(VANTOR_HAS_LINKER_${VANTOR_LINKER})
    add_link_options(-fuse-ld=${VANTOR_LINKER})
  else()
    message(WARNING "No ${VANTOR_LINKER} linker here (scripts/install-deps installs it): using the default one")
  endif()
endif()

# picojson is always used with 64-bit integers: every translation unit sees the same layout.
add_compile_definitions(PICOJSON_USE_INT64)

# The DSP libraries compile without fused multiply-adds behind the code's back: a
# sample comes out the same in every build type and on every machine, which the
# bit-exact checks of the effects rely on. Each DSP folder calls this first.
macro(vantor_exact_floating_point)
  add_compile_options(-ffp-contract=off)
endmacro()

set(VANTOR_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports std::string copies at -O3 that cannot overlap (GCC bug 105329).
  list(APPEND VANTOR_WARNINGS -Wno-restrict)
endif()

if(VANTOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VANTOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VANTOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VANTOR_SANITIZE must be '', 'address' or 'thread'")
endif()

# The one folder where tests leave the pictures they take (offscreen renders, window
# grabs).
set(VANTOR_SCREENSHOT_DIR "${CMAKE_BINARY_DIR}/screenshots" CACHE PATH "Folder the screenshot tests write PNGs to")

if(VANTOR_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  # Aggregate target for the ThreadSanitizer build; filled by vantor_add_test(... CONCURRENCY).
  add_custom_target(vantor_concurrency_tests)
  # Every test program the tree adds (with VANTOR_TEST_PROGRAMS, those listed), and what
  # they run: the optimised pass builds this alone.
  add_custom_target(vantor_test_programs)
endif()

# Unity builds: each library and test program of the project compiles its sources in
# batches, one translation unit per batch, so the headers every file includes are parsed
# once per batch instead of once per file. File-local names (anonymous namespaces,
# statics) then share a translation unit with those of the other files of the batch:
# they must not clash (see DEVELOPING.md). JUCE keeps its own build (host/juce).
option(VANTOR_UNITY_BUILD "Compile each library and test program in batches of sources" ON)
set(VANTOR_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per translation unit of a unity build")

# The batches are written by hand rather than with CMake's UNITY_BUILD, whose batch files
# include each source by its absolute path: those would differ between two clones of the
# tree, and ccache (CCACHE_BASEDIR) could not share a single batch between them. Ours
# include the sources by their path from the project root, found through -I<root>.
# A source marked SKIP_UNITY_BUILD_INCLUSION, or with compile options or definitions of
# its own, compiles alone. A batch file is only rewritten when its text changes. The
# batches are made at the end of the folder's CMakeLists.txt, once source properties set
# after the target are known.
function(vantor_unity_build target)
  if(VANTOR_UNITY_BUILD)
    # A deferred call reads its arguments when it runs: the target's name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vantor_unity_batches [[${target}]])")
  endif()
endfunction()

# vantor_unity_batch_size(<size> <target>...): smaller batches for targets whose sources
# give file-local helpers the same names (each file reads on its own); targets this build
# leaves out are passed over. Called in the folder that makes the targets.
function(vantor_unity_batch_size size)
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_property(TARGET ${target} PROPERTY VANTOR_UNITY_BATCH_SIZE ${size})
    endif()
  endforeach()
endfunction()

function(_vantor_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(batch_size ${target} VANTOR_UNITY_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${VANTOR_UNITY_BATCH_SIZE})
  endif()
  set(batched "")
  set(alone "")
  foreach(source ${sources})
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR skip OR options OR definitions
       OR relative MATCHES "^\\.\\./")
      list(APPEND alone ${source})
    else()
      list(APPEND batched ${relative})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(units "")
  set(index 0)
  set(text "")
  set(in_batch 0)
  foreach(relative ${batched})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR count "${count} - 1")
    if(in_batch EQUAL batch_size OR count EQUAL 0)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
      set(old "")
      if(EXISTS ${unit})
        file(READ ${unit} old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${unit} "${text}")
      endif()
      list(APPEND units ${unit})
      math(EXPR index "${index} + 1")
      set(text "")
      set(in_batch 0)
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${units})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes each source of a batch for a header and reports every class of a file
    # based on a type of its anonymous namespace (a test fixture).
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Adds a folder when it has a CMakeLists.txt, so subsystems can land one at a time.
function(vantor_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# vantor_add_library(<name> [SOURCES ...] [GLOB [EXCLUDE regex]] [NO_UNITY] [DEPS ...] [PUBLIC_INCLUDE dir])
# A static library for one subsystem folder. With GLOB, every .cpp below the folder
# that is not in a tests/, fuzz/ or bench/ folder, nor matches EXCLUDE (a regular
# expression on the path below the folder), is a source. NO_UNITY compiles it file by file.
function(vantor_add_library name)
  cmake_parse_arguments(ARG "GLOB;NO_UNITY" "EXCLUDE" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    # Matched below the folder, so that a clone or worktree living under a folder named
    # tests/, fuzz/ or bench/ keeps its sources.
    file(GLOB_RECURSE globbed RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER globbed EXCLUDE REGEX "(^|/)(tests|fuzz|bench)/")
    if(ARG_EXCLUDE)
      list(FILTER globbed EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    list(TRANSFORM globbed PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(APPEND sources ${globbed})
  endif()
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  if(NOT ARG_NO_UNITY)
    vantor_unity_build(${name})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The audio processing of the product (the DSP blocks, the DSP library, the module
# families that render, the bridge) unoptimised under AddressSanitizer ran ten to forty
# times slower than optimised, and the tests that play it took most of the test run: the
# sanitizer build compiles those libraries at -O1, which keeps the same bits (no
# contraction, no vectorisation). The release build holds their warnings; the few that
# only -O1's analysis raises stay warnings here. UBSan's null and pointer-overflow checks
# took a quarter to a third of their compile time at -O1: AddressSanitizer reports the
# access those would precede, and the arithmetic, bounds, alignment and dynamic-type
# checks stay.
function(vantor_optimise_under_sanitizers target)
  if(VANTOR_SANITIZE STREQUAL "address" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1 -Wno-error=format-truncation -Wno-error=maybe-uninitialized
                                             -fno-sanitize=null,pointer-overflow)
  endif()
endfunction()

# Cases a test process runs at most (about). A process per case would spend most of
# a sanitizer run starting processes; one process per program would leave the
# largest program as the run's tail. Each program is split into shards of about this
# many cases with GoogleTest's own sharding, one CTest test per shard.
set(VANTOR_TEST_CASES_PER_PROCESS 50 CACHE STRING "Test cases one CTest test (one process) runs, roughly")

# Counts the cases a test program declares (TEST, TEST_F, TEST_P, TYPED_TEST...), to
# size its shards. A miscount only makes shards uneven: sharding still runs every case.
function(vantor_count_test_cases out)
  set(count 0)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
      list(LENGTH lines found)
      math(EXPR count "${count} + ${found}")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Tests that open windows run under a private virtual X display when Xvfb is there
# (scripts/install-deps installs it); without it they find no display and skip.
find_program(VANTOR_XVFB Xvfb)

# vantor_add_test(<name> SOURCES ... [CONCURRENCY_SOURCES ...] [LIBS ...] [CONCURRENCY] [X_DISPLAY]
#                  [SHARDS n] [COST n])
# One GoogleTest executable, registered with CTest as one test per shard of about
# VANTOR_TEST_CASES_PER_PROCESS cases (<name>, or <name>.0, <name>.1 ...), or at least
# SHARDS of them. COST weighs each shard (by default its number of cases) for a fresh
# run, which starts the heaviest first. A failing
# shard's output (ctest --output-on-failure) names each failing case on a
# "[  FAILED  ]" line. CONCURRENCY labels the shards 'concurrency', which also runs
# them in the ThreadSanitizer build. X_DISPLAY runs each shard under its own Xvfb.
# CONCURRENCY_SOURCES are a library's concurrency tests: they join its test program
# (one program to build and link instead of two), and in the ThreadSanitizer build
# the program holds them alone, with the SOURCES that hold no tests (helpers, not
# *Tests.cpp), labelled 'concurrency'.
function(vantor_add_test name)
  if(NOT VANTOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "CONCURRENCY;X_DISPLAY" "SHARDS;COST" "SOURCES;CONCURRENCY_SOURCES;LIBS" ${ARGN})
  if(ARG_CONCURRENCY_SOURCES)
    if(VANTOR_CONCURRENCY_ONLY)
      list(FILTER ARG_SOURCES EXCLUDE REGEX "Tests\\.cpp$")
      set(ARG_CONCURRENCY ON)
    endif()
    list(APPEND ARG_SOURCES ${ARG_CONCURRENCY_SOURCES})
  endif()
  if(VANTOR_CONCURRENCY_ONLY AND NOT ARG_CONCURRENCY)
    return()
  endif()
  if(VANTOR_TEST_PROGRAMS AND NOT name IN_LIST VANTOR_TEST_PROGRAMS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(vantor_test_programs ${name})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  # UBSan's checks of every access and call (null, alignment, pointer overflow, dynamic
  # type) doubled the compile time of the tests' own code: the code under test keeps
  # them, and a bad access in a test still stops it with AddressSanitizer's report.
  if(VANTOR_SANITIZE STREQUAL "address")
    target_compile_options(${name} PRIVATE -fno-sanitize=null,alignment,pointer-overflow,vptr)
  endif()
  vantor_unity_build(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vantor_test_support vantor_alloc_counter GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(ARG_CONCURRENCY)
    set(labels concurrency)
  endif()
  if(ARG_CONCURRENCY OR ARG_CONCURRENCY_SOURCES)
    add_dependencies(vantor_concurrency_tests ${name})
  endif()

  vantor_count_test_cases(cases ${ARG_SOURCES})
  math(EXPR shards "(${cases} + ${VANTOR_TEST_CASES_PER_PROCESS} - 1) / ${VANTOR_TEST_CASES_PER_PROCESS}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  # SHARDS: at least that many processes, for a program with few but long cases.
  if(ARG_SHARDS AND shards LESS ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  math(EXPR cost "${cases} / ${shards} + 1")
  # COST: a shard's weight when its cases take far longer than most.
  if(ARG_COST)
    set(cost ${ARG_COST})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    if(shards EQUAL 1)
      set(test_name ${name})
    else()
      set(test_name ${name}.${shard})
    endif()
    set(command ${name})
    if(ARG_X_DISPLAY AND VANTOR_XVFB)
      set(command ${PROJECT_SOURCE_DIR}/scripts/run-with-xvfb $<TARGET_FILE:${name}>)
    endif()
    # From the build folder, not the sources: a test finds its files by the paths compiled
    # into it, so that it passes from any folder it is started in.
    add_test(NAME ${test_name} COMMAND ${command} --gtest_color=no WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # COST lets a fresh run (no timing history yet) start the larger shards first.
    set_tests_properties(${test_name} PROPERTIES
      LABELS "${labels}"
      COST ${cost}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# vantor_add_tests(<lib> [LIBS ...] [SOURCES ...] [EXCLUDE regex] [NAME name])
# The test program of a library folder, <lib>_tests (or NAME), linked with <lib> and LIBS:
# its tests/*Tests.cpp, with the concurrency tests (tests/*ConcurrencyTests.cpp) as its
# CONCURRENCY_SOURCES. SOURCES are helpers beside the tests (fixtures, test
# environments); EXCLUDE leaves out the test files it matches, which make programs of
# their own. Nothing when the folder has no tests.
function(vantor_add_tests lib)
  cmake_parse_arguments(ARG "" "EXCLUDE;NAME" "LIBS;SOURCES" ${ARGN})
  set(name ${lib}_tests)
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Tests.cpp)
  file(GLOB concurrency_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*ConcurrencyTests.cpp)
  list(FILTER tests EXCLUDE REGEX "Concurrency")
  if(ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${ARG_EXCLUDE}")
    list(FILTER concurrency_tests EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(tests OR concurrency_tests)
    vantor_add_test(${name} SOURCES ${tests} ${ARG_SOURCES} CONCURRENCY_SOURCES ${concurrency_tests}
                    LIBS ${lib} ${ARG_LIBS})
  endif()
endfunction()

# vantor_add_fuzz_target(<Name> SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...] [VARIANTS n])
# One fuzz target (a source defining LLVMFuzzerTestOneInput), built two ways:
# - in the clang fuzzing build (-DVANTOR_BUILD_FUZZERS=ON), the libFuzzer program
#   vantor_fuzz_<Name>, for long runs (scripts/fuzz);
# - in the test build, the test program vantor_fuzz_<Name>_corpus, which runs the
#   target on every input of its committed corpus (fuzz/seeds/<Name>) and on VARIANTS
#   (default 8) fixed variants of each: a fixed number of inputs, under the sanitizers
#   of the build.
function(vantor_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "VARIANTS" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT DEFINED ARG_VARIANTS)
    set(ARG_VARIANTS 8)
  endif()
  if(VANTOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(sanitizers fuzzer)
    if(VANTOR_FUZZ_SANITIZERS)
      set(sanitizers fuzzer,${VANTOR_FUZZ_SANITIZERS})
    endif()
    add_executable(vantor_fuzz_${name} ${ARG_SOURCES})
    target_compile_options(vantor_fuzz_${name} PRIVATE -fsanitize=${sanitizers} -fno-sanitize-recover=all)
    target_link_options(vantor_fuzz_${name} PRIVATE -fsanitize=${sanitizers})
    target_link_libraries(vantor_fuzz_${name} PRIVATE ${ARG_LIBS})
    target_compile_definitions(vantor_fuzz_${name} PRIVATE ${ARG_DEFINITIONS})
    if(ARG_DEPENDS)
      add_dependencies(vantor_fuzz_${name} ${ARG_DEPENDS})
    endif()
  endif()
  vantor_add_test(vantor_fuzz_${name}_corpus SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay/CorpusReplay.cpp
                  LIBS ${ARG_LIBS})
  if(TARGET vantor_fuzz_${name}_corpus)
    target_compile_definitions(vantor_fuzz_${name}_corpus PRIVATE ${ARG_DEFINITIONS}
      "VANTOR_FUZZ_CORPUS=\"${PROJECT_SOURCE_DIR}/fuzz/seeds/${name}\"" VANTOR_FUZZ_VARIANTS=${ARG_VARIANTS})
    if(ARG_DEPENDS)
      add_dependencies(vantor_fuzz_${name}_corpus ${ARG_DEPENDS})
    endif()
  endif()
endfunction()
