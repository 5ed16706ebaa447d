#include "cloud/recovery/recovery_entry.hpp"

#include <nlohmann/json.hpp>
#include <set>

#include "support/base64.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

// Parses `text`, noting whether any object repeats a key (the parser itself keeps the last one).
json parse_noting_repeated_keys(std::string_view text, bool& repeated) {
    std::vector<std::set<std::string>> open_objects;
    json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == json::parse_event_t::key && !open_objects.empty()) {
            if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        }
        return true;
    };
    return json::parse(text, note, false);
}

std::optional<RecoveryEntry> read_record(const json& element) {
    if (element.is_object()) {
        auto wrap = element.find("wrap");
        auto salt = element.find("salt");
        if (wrap == element.end() || salt == element.end() || !wrap->is_string() || !salt->is_string()) return std::nullopt;
        return RecoveryEntry{wrap->get<std::string>(), salt->get<std::string>()};
    }
    if (element.is_array() && element.size() == 2 && element[0].is_string() && element[1].is_string()) {
        return RecoveryEntry{element[0].get<std::string>(), element[1].get<std::string>()};
    }
    return std::nullopt;
}

}  // namespace

std::string recovery_entries_json(const std::vector<RecoveryEntry>& entries) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) list.push_back({{"wrap", entry.wrap}, {"salt", entry.salt}});
    return list.dump();
}

std::optional<std::vector<RecoveryEntry>> parse_recovery_entries(std::string_view text) {
    bool repeated = false;
    json parsed = parse_noting_repeated_keys(text, repeated);
    if (repeated || !parsed.is_array()) return std::nullopt;
    std::vector<RecoveryEntry> entries;
    for (const auto& element : parsed) {
        auto record = read_record(element);
        if (!record) return std::nullopt;
        entries.push_back(std::move(*record));
    }
    return entries;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_recovery_salt(std::string_view salt) {
    auto bytes = base64_decode(salt);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() != 16) return std::unexpected(std::string("salt size mismatch"));
    return bytes;
}

std::vector<RecoveryEntry> load_recovery_entries(Vault& vault) {
    auto text = vault.get_setting(kRecoveryCodesSetting);
    if (!text || text->empty()) return {};
    return parse_recovery_entries(*text).value_or(std::vector<RecoveryEntry>{});
}

std::expected<void, std::string> store_recovery_entries(Vault& vault, const std::vector<RecoveryEntry>& entries) {
    auto stored = entries.empty() ? vault.delete_setting(kRecoveryCodesSetting)
                                  : vault.set_setting(kRecoveryCodesSetting, recovery_entries_json(entries));
    if (!stored) return std::unexpected(stored.error().text());
    return {};
}

}  // namespace tolvarium
