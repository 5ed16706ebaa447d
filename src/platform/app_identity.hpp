#pragma once
// The product's fixed identity. The identifier names the application-data directory that holds
// the vault files, so it must stay the same from version to version. The version, kAppVersion,
// comes from the build (the project version in CMakeLists.txt).

#include "app_version.hpp"

namespace tolvarium {

inline constexpr const char* kProductName = "Tolvarium";
inline constexpr const char* kAppIdentifier = "com.tolvarium.desktop";

}  // namespace tolvarium
