#pragma once
// The product's fixed identity. The identifier names the application-data directory that holds
// the vault files, so it must stay the same from version to version.

namespace tolvarium {

inline constexpr const char* kProductName = "Tolvarium";
inline constexpr const char* kAppVersion = "1.0.6";
inline constexpr const char* kAppIdentifier = "com.tolvarium.desktop";

}  // namespace tolvarium
