#include "app/bindings/team_entry_input_arg.hpp"

namespace tolvarium {

std::expected<TeamEntryInput, std::string> ArgReader<TeamEntryInput>::read(const nlohmann::ordered_json& record) {
    TeamEntryInput input;
    const std::pair<const char*, std::string*> fields[] = {
        {"title", &input.title},          {"username", &input.secret.username}, {"password", &input.secret.password},
        {"url", &input.secret.url},       {"notes", &input.secret.notes},       {"totp_secret", &input.secret.totp_secret},
    };
    for (const auto& [key, target] : fields) {
        const auto it = record.find(key);
        if (it == record.end() || !it->is_string()) {
            return std::unexpected(std::string("invalid type: expected a string for `") + key + "`");
        }
        *target = it->get<std::string>();
    }
    return input;
}

}  // namespace tolvarium
