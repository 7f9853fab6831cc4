# Build options and helpers shared by every subsystem.
include_guard(GLOBAL)

set(VANTOR_SANITIZE "" CACHE STRING "Sanitizer build: '', 'address' (ASan+UBSan) or 'thread' (TSan)")
option(VANTOR_CONCURRENCY_ONLY "Only add tests labelled 'concurrency' (the ThreadSanitizer build)" OFF)
option(VANTOR_BUILD_BENCHMARKS "Build the Google Benchmark programs under bench/" OFF)
option(VANTOR_BUILD_TESTS "Build the unit tests" ON)
option(VANTOR_BUILD_FUZZERS "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

if(VANTOR_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Instrument the libraries too, so the fuzzers get coverage feedback from the code under test.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# picojson is always used with 64-bit integers: every translation unit sees the same layout.
add_compile_definitions(PICOJSON_USE_INT64)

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

if(VANTOR_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Aggregate target for the ThreadSanitizer build; filled by vantor_add_test(... CONCURRENCY).
  add_custom_target(vantor_concurrency_tests)
endif()

# Adds a folder when it has a CMakeLists.txt, so subsystems can land one at a time.
function(vantor_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# vantor_add_library(<name> [SOURCES ...] [GLOB] [DEPS ...] [PUBLIC_INCLUDE dir])
# A static library for one subsystem folder. With GLOB, every .cpp below the folder
# that is not in a tests/ or fuzz/ folder is a source.
function(vantor_add_library name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER globbed EXCLUDE REGEX "/(tests|fuzz|bench)/")
    list(APPEND sources ${globbed})
  endif()
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vantor_add_test(<name> SOURCES ... [LIBS ...] [CONCURRENCY] [GLOB dir])
# One GoogleTest executable registered with CTest. CONCURRENCY labels its tests
# 'concurrency', which also runs them in the ThreadSanitizer build.
function(vantor_add_test name)
  if(NOT VANTOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "CONCURRENCY" "" "SOURCES;LIBS" ${ARGN})
  if(VANTOR_CONCURRENCY_ONLY AND NOT ARG_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VANTOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vantor_test_support vantor_alloc_counter GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(ARG_CONCURRENCY)
    set(labels concurrency)
    add_dependencies(vantor_concurrency_tests ${name})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}"
    DISCOVERY_TIMEOUT 60)
endfunction()
