#pragma once
// The version an update package is, as it says itself. The feed's manifest is not signed, so the
// version it names proves nothing: an old, validly signed package offered as a newer one would
// otherwise go in as a downgrade. Every package therefore carries a file "version" at its top
// (the version's text, one line), covered by the package's signature, and a package is installed
// only when that version is the one offered and newer than the running program.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr const char* kPackageVersionFile = "version";

inline constexpr const char* kUpdateVersionMissing = "El paquete de actualización no indica su versión";
inline constexpr const char* kUpdateNotNewer =
    "El paquete de actualización no es más reciente que la versión instalada: no se instala";
inline constexpr const char* kUpdateVersionMismatch =
    "El paquete de actualización no es la versión anunciada: no se instala";

// The version named by `unpacked`/version, when it is a semantic version above `running` and
// the same version as `offered` (build metadata aside). Errors: kUpdateVersionMissing (no file,
// or not a version), kUpdateNotNewer, kUpdateVersionMismatch, checked in that order.
std::expected<std::string, std::string> accepted_package_version(const std::filesystem::path& unpacked,
                                                                 std::string_view offered, std::string_view running);

}  // namespace tolvarium
