#include "support/json_text.hpp"

namespace tolvarium {

std::string text_member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace tolvarium
