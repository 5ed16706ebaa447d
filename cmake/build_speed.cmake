# What keeps a build from scratch short (CI's build is one): the linker, and precompiled headers
# for the targets of many files.

# lld links the big test and program executables in a fraction of the time the default linker
# takes; without it the default one serves.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TOLVARIUM_HAVE_LLD)
if(TOLVARIUM_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The outside libraries' big headers, parsed once per target instead of once per file. Off when
# the compilations go through a launcher such as ccache: it caches each file's compilation
# already, and a precompiled header made in one build tree would make every other tree miss.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(tolvarium_pch_default OFF)
else()
  set(tolvarium_pch_default ON)
endif()
option(TOLVARIUM_PRECOMPILED_HEADERS "Precompile the big library headers for targets of many files" ${tolvarium_pch_default})

# fmt's formatting core is compiled once (cmake/fmt_instances.hpp): every C++ file reads that
# declaration first, through its precompiled header or, in a target without one, as a forced
# include (tolvarium_declare_library_instances, called once every target exists); the one copy is
# linked into everything that links the outside libraries (cmake/dependencies.cmake).
set(TOLVARIUM_FMT_INSTANCES ${CMAKE_CURRENT_LIST_DIR}/fmt_instances.hpp)

set(TOLVARIUM_PCH_CORE
  "${TOLVARIUM_FMT_INSTANCES}" <nlohmann/json.hpp> <spdlog/spdlog.h>
  <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
set(TOLVARIUM_PCH_TESTS ${TOLVARIUM_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h> <httplib.h>)

# tolvarium_precompile(TARGET CORE|TESTS): gives a target of many files its precompiled headers.
function(tolvarium_precompile target kind)
  if(TOLVARIUM_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${TOLVARIUM_PCH_${kind}})
  endif()
endfunction()

# Every C++ target under `dir` without precompiled headers of its own gets the declaration of
# fmt's compiled-once instances as a forced include (with them, the precompiled header holds it).
function(tolvarium_declare_library_instances dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT own AND NOT reused)
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${TOLVARIUM_FMT_INSTANCES}>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tolvarium_declare_library_instances(${subdir})
  endforeach()
endfunction()
