#include "platform/process_identity.hpp"

#include <cstdlib>
#include <mutex>

namespace tolvarium {
namespace {

std::mutex& id_mutex() {
    static std::mutex m;
    return m;
}

std::string& id_slot() {
    static std::string id;
    return id;
}

}  // namespace

void set_process_app_id(std::string_view app_id) {
    std::lock_guard lock(id_mutex());
    id_slot() = std::string(app_id);
}

std::string process_app_id() {
    std::lock_guard lock(id_mutex());
    return id_slot();
}

bool is_packaged_install() {
    if (const char* flatpak = std::getenv("FLATPAK_ID"); flatpak != nullptr && *flatpak != '\0') return true;
    if (const char* snap = std::getenv("SNAP"); snap != nullptr && *snap != '\0') return true;
    std::error_code ec;
    if (std::filesystem::exists("/.flatpak-info", ec)) return true;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return !ec && is_package_managed_executable(executable);
}

bool is_package_managed_executable(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    if (folder.filename() != "bin") return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(folder.parent_path() / kPackageManagedMarker, ec);
}

}  // namespace tolvarium
