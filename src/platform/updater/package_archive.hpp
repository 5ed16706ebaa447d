#pragma once
// The update package: a gzip-compressed tar archive of the program's folder. Only plain files
// and folders are unpacked; links, devices and paths that climb out of the target are refused,
// so a package can only ever write inside the folder it is unpacked into.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr const char* kUpdatePackageDamaged = "El paquete de actualización está dañado";
inline constexpr const char* kUpdatePackageUnsafe = "El paquete de actualización contiene rutas no permitidas";

// Unpacks `archive` (the whole .tar.gz) into the existing, empty folder `target`. File modes keep
// their execute bits, owner read and write are always set, group and others get no write. On
// failure `target` may hold part of the package; the caller discards it.
std::expected<void, std::string> unpack_package(std::string_view archive, const std::filesystem::path& target);

}  // namespace tolvarium
