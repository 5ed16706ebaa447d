#include "cloud/auth/remembered_account_salt.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/account_secret.hpp"
#include "platform/paths.hpp"
#include "vault/settings.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {
namespace fs = std::filesystem;

namespace {

bool is_account_file(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() > 9 && name.starts_with("vault-") && name.ends_with(".db");
}

// The account files of `dir`, most recently written first. A file that cannot be looked at is
// left out without ending the walk.
std::vector<fs::path> account_files_newest_first(const fs::path& dir) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        if (!is_account_file(it->path()) || !it->is_regular_file(unreadable)) continue;
        const auto written = it->last_write_time(unreadable);
        if (!unreadable) found.emplace_back(written, it->path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& [written, path] : found) paths.push_back(std::move(path));
    return paths;
}

}  // namespace

std::optional<std::string> remembered_account_salt(std::string_view normalized_email) {
    const auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    for (const fs::path& path : account_files_newest_first(*dir)) {
        // Only reads; a read-only connection could not remove the WAL files it makes, and this
        // one, closed last, does.
        auto conn = Connection::open_existing(path.string());
        if (!conn) continue;
        const auto email = read_setting(*conn, kStoredEmail);
        if (!email || normalize_email(*email) != normalized_email) continue;
        auto salt = read_setting(*conn, kStoredEncSalt);
        if (salt && !salt->empty()) return salt;
    }
    return std::nullopt;
}

}  // namespace tolvarium
