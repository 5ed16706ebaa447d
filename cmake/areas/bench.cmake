# Google Benchmark programs: every bench/<name>_bench.cpp becomes build/bin/bench_<name>, all linked
# with the shared pieces in bench/common/. `make bench` (scripts/bench) runs them.
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(STATUS "Google Benchmark not found: no bench_* programs")
  return()
endif()

file(GLOB TOLVARIUM_BENCH_COMMON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/common/*.cpp)
add_library(tolvarium_bench_support STATIC ${TOLVARIUM_BENCH_COMMON_SOURCES})
target_include_directories(tolvarium_bench_support PUBLIC ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(tolvarium_bench_support PUBLIC tolvarium_core benchmark::benchmark)

file(GLOB TOLVARIUM_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
foreach(source ${TOLVARIUM_BENCH_SOURCES})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_bench$" "" name ${stem})
  add_executable(bench_${name} ${source})
  target_link_libraries(bench_${name} PRIVATE tolvarium_bench_support)
endforeach()

# The sync benchmark talks to the in-process stand-ins of the backend.
if(TARGET bench_sync)
  target_link_libraries(bench_sync PRIVATE tolvarium_standins_lib)
endif()

# The sign-in bench talks to the stand-ins (tests/standins), which exist when the tests are built.
if(TARGET bench_cloud_login)
  target_link_libraries(bench_cloud_login PRIVATE tolvarium_standins_lib)
endif()
