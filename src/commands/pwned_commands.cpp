#include "commands/pwned_commands.hpp"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <vector>

#include "cloud/pwned/pwned_range.hpp"
#include "cloud/telemetry/track_event.hpp"

namespace tolvarium::commands {
namespace {

using namespace std::chrono_literals;

constexpr auto kSingleCheckTimeout = 6s;
constexpr auto kVaultCheckTimeout = 30s;
constexpr std::string_view kUserAgent = "Tolvarium";

}  // namespace

CommandResult<std::uint32_t> check_hibp(const std::string& password) {
    std::string hash = sha1_hex_upper(password);
    auto range = fetch_pwned_range(HttpClient(kSingleCheckTimeout), std::string_view(hash).substr(0, 5));
    if (!range) return std::unexpected(range.error());
    return pwned_count_in_range(*range, std::string_view(hash).substr(5));
}

CommandResult<nlohmann::ordered_json> vault_check_pwned(SharedVault& state) {
    std::vector<std::pair<std::int64_t, std::string>> passwords;
    {
        auto vault = state.lock();
        auto listed = vault->list_passwords();
        if (!listed) return std::unexpected(listed.error().text());
        passwords = std::move(*listed);
    }
    auto hits = nlohmann::ordered_json::array();
    if (passwords.empty()) return hits;

    // prefix -> full hash -> the entries that share that password
    std::map<std::string, std::map<std::string, std::vector<std::int64_t>>> by_prefix;
    for (auto& [id, password] : passwords) {
        std::string hash = sha1_hex_upper(password);
        by_prefix[hash.substr(0, 5)][hash].push_back(id);
    }

    HttpClient client(kVaultCheckTimeout);
    std::size_t unchecked = 0;
    std::string reason;
    for (const auto& [prefix, hashes] : by_prefix) {
        auto range = fetch_pwned_range(client, prefix, kUserAgent);
        if (!range) {
            for (const auto& [hash, ids] : hashes) unchecked += ids.size();
            if (reason.empty()) reason = range.error();
            continue;
        }
        auto table = parse_pwned_range(*range);
        for (const auto& [hash, ids] : hashes) {
            auto found = table.find(hash.substr(5));
            if (found == table.end()) continue;
            for (std::int64_t id : ids) hits.push_back({{"id", id}, {"hit_count", found->second}});
        }
    }
    if (unchecked > 0) {
        return std::unexpected(
            fmt::format("No se pudieron comprobar {} de {} contraseñas: {}", unchecked, passwords.size(), reason));
    }

    track_event(*state.lock(), "feature_used",
                {{"checked", passwords.size()}, {"found", hits.size()}, {"name", "pwned_check"}});
    return hits;
}

}  // namespace tolvarium::commands
