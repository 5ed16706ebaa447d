#include "app/bindings/entry_input_arg.hpp"

namespace tolvarium {

std::expected<EntryInput, std::string> ArgReader<EntryInput>::read(const nlohmann::ordered_json& record) {
    EntryInput input;
    const std::pair<const char*, std::string*> fields[] = {
        {"title", &input.title},           {"username", &input.username},       {"password", &input.password},
        {"url", &input.url},               {"notes", &input.notes},             {"category", &input.category},
        {"entry_type", &input.entry_type}, {"totp_secret", &input.totp_secret}, {"custom_fields", &input.custom_fields},
        {"tags", &input.tags},
    };
    for (const auto& [key, target] : fields) {
        const auto it = record.find(key);
        if (it == record.end()) continue;  // the decoder filled every default; keep ours otherwise
        if (!it->is_string()) return std::unexpected(std::string("invalid type: expected a string for `") + key + "`");
        *target = it->get<std::string>();
    }
    return input;
}

}  // namespace tolvarium
