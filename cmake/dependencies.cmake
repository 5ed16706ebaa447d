# Every outside library of the core, gathered into one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(ZLIB REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY NAMES cpp-httplib)

add_library(tolvarium_deps INTERFACE)
target_compile_definitions(tolvarium_deps INTERFACE
  ASIO_STANDALONE ASIO_NO_DEPRECATED SPDLOG_FMT_EXTERNAL CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(tolvarium_deps INTERFACE
  OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 CURL::libcurl nlohmann_json::nlohmann_json
  fmt::fmt spdlog::spdlog ICU::uc ICU::i18n ZLIB::ZLIB PkgConfig::SODIUM Threads::Threads)
target_include_directories(tolvarium_deps INTERFACE ${HTTPLIB_INCLUDE_DIR})
if(HTTPLIB_LIBRARY)
  target_link_libraries(tolvarium_deps INTERFACE ${HTTPLIB_LIBRARY})
endif()

# The one compiled copy of fmt's formatting core, which every file declares as compiled elsewhere
# (cmake/fmt_instances.hpp).
add_library(tolvarium_fmt_instances STATIC ${CMAKE_CURRENT_LIST_DIR}/fmt_instances.cpp)
target_link_libraries(tolvarium_fmt_instances PUBLIC fmt::fmt)
target_link_libraries(tolvarium_deps INTERFACE tolvarium_fmt_instances)
