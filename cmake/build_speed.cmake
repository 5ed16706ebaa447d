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

set(TOLVARIUM_PCH_CORE
  <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h>
  <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
set(TOLVARIUM_PCH_TESTS ${TOLVARIUM_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h> <httplib.h>)

# tolvarium_precompile(TARGET CORE|TESTS): gives a target of many files its precompiled headers.
function(tolvarium_precompile target kind)
  if(TOLVARIUM_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${TOLVARIUM_PCH_${kind}})
  endif()
endfunction()
