#include "cloud/client/reply_json.hpp"

#include <fmt/format.h>

namespace tolvarium {

bool json_nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > limit) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

std::expected<nlohmann::json, std::string> read_reply_json(std::string_view body) {
    if (!json_nesting_within(body)) {
        return std::unexpected(fmt::format("respuesta JSON anidada a más de {} niveles", kReplyNestingLimit));
    }
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::expected<nlohmann::json, std::string> read_reply_list(std::string_view body) {
    auto value = read_reply_json(body);
    if (!value) return value;
    if (!value->is_array()) return std::unexpected(std::string("invalid type: expected a sequence"));
    return value;
}

}  // namespace tolvarium
