# One GoogleTest executable per folder under tests/ (tests/vault -> test_vault), all sharing the
# helpers in tests/helpers. Folders with a build file of their own (standins, e2e, ui) are skipped.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB TOLVARIUM_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/helpers/*.cpp)
add_library(tolvarium_test_support STATIC ${TOLVARIUM_TEST_SUPPORT_SOURCES})
target_include_directories(tolvarium_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tolvarium_test_support PUBLIC tolvarium_core GTest::gtest GTest::gmock)
tolvarium_precompile(tolvarium_test_support TESTS)

# Every suite is compiled with the helpers' flags, so all of them read the helpers' precompiled
# header instead of each making its own copy of the same one.
function(tolvarium_share_test_headers target)
  if(TOLVARIUM_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM tolvarium_test_support)
  endif()
endfunction()

# A suite's files (and the stand-ins' library's) are compiled a few to a compilation (a unity
# build): the test framework's and the core's headers and the templates they instantiate are then
# compiled once per batch instead of once per file, which about halves their compile time from
# scratch even with the shared precompiled header. The batches are listed in cmake/test_batches.cmake, each a set of files known
# to compile together (they share one translation unit, so their file-scope names, anonymous
# namespaces included, must differ); a file in no batch, a new one for instance, is compiled on
# its own, so adding a test never breaks the build. TOLVARIUM_UNITY_TESTS=OFF compiles every
# file on its own.
option(TOLVARIUM_UNITY_TESTS "Compile the suites' files in the batches of cmake/test_batches.cmake" ON)
function(tolvarium_batch_test_files target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${TOLVARIUM_UNITY_TESTS} UNITY_BUILD_MODE GROUP)
endfunction()
# tolvarium_test_batch(NAME FILE...): FILEs (relative to the source tree) are compiled together.
# A file's properties belong to the folder whose build file made its target.
function(tolvarium_test_batch name)
  foreach(file ${ARGN})
    set(owner ${CMAKE_SOURCE_DIR})
    foreach(folder tests/standins tests/desktop)
      if(file MATCHES "^${folder}/")
        set(owner ${CMAKE_SOURCE_DIR}/${folder})
      endif()
    endforeach()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${owner} PROPERTIES UNITY_GROUP ${name})
  endforeach()
endfunction()

# Test code needs no optimiser: the code under test keeps the build's own flags, and the suites'
# run time is the product's and the stand-ins', not the test code's. Compiled with -O0 the suites'
# files take about a fifth less time than with -O1 (about half as long as with -O2). In the
# sanitizer build (scripts/sanitizer-build) test code keeps both sanitizers, is compiled at -O0
# too and without the fuzzer's coverage hooks, which only the fuzz targets read.
set(TOLVARIUM_SANITIZE_TEST_CODE_OPTIONS -O0 -fno-sanitize=fuzzer-no-link)
function(tolvarium_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>
                                           "$<$<CONFIG:Sanitize>:${TOLVARIUM_SANITIZE_TEST_CODE_OPTIONS}>")
endfunction()
tolvarium_test_code(tolvarium_test_support)

file(GLOB TOLVARIUM_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)

# Folders with a build file of their own come first, so their libraries (the stand-ins) exist
# when the per-folder suites are linked.
foreach(dir ${TOLVARIUM_TEST_DIRS})
  if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

foreach(dir ${TOLVARIUM_TEST_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "helpers" OR EXISTS ${dir}/CMakeLists.txt
     OR EXISTS ${dir}/package.json OR name STREQUAL "e2e")
    continue()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    continue()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE tolvarium_test_support GTest::gtest_main)
  tolvarium_share_test_headers(test_${name})
  tolvarium_batch_test_files(test_${name})
  tolvarium_test_code(test_${name})
  if(TARGET tolvarium_standins_lib)
    target_link_libraries(test_${name} PRIVATE tolvarium_standins_lib)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TOLVARIUM_SOURCE_DIR=${CMAKE_SOURCE_DIR};TOLVARIUM_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endforeach()

# The stand-ins and the desktop checks keep build files of their own; their targets of many files
# get the same precompiled headers as the suites. The stand-ins' library keeps -O2 in the ordinary
# build (the benchmarks talk to it too) and is test code in the sanitizer build.
foreach(target tolvarium_standins_lib test_standins test_desktop)
  if(TARGET ${target})
    tolvarium_precompile(${target} TESTS)
  endif()
endforeach()
foreach(target test_standins test_desktop desktop_check)
  if(TARGET ${target})
    tolvarium_test_code(${target})
  endif()
endforeach()
foreach(target tolvarium_standins_lib test_standins test_desktop)
  if(TARGET ${target})
    tolvarium_batch_test_files(${target})
  endif()
endforeach()
if(TARGET tolvarium_standins_lib)
  target_compile_options(tolvarium_standins_lib PRIVATE "$<$<CONFIG:Sanitize>:${TOLVARIUM_SANITIZE_TEST_CODE_OPTIONS}>")
endif()

include(cmake/test_batches.cmake)
