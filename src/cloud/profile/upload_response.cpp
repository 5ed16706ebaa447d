#include "cloud/profile/upload_response.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cloud/client/reply_json.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

std::expected<std::optional<std::string>, std::string> optional_text(const json* value, std::string_view key) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) return std::unexpected(fmt::format("invalid type for `{}`: expected a string", key));
    return value->get<std::string>();
}

}  // namespace

std::expected<UploadResponse, std::string> read_upload_response(std::string_view body) {
    auto read = read_reply_json(body);
    if (!read) return std::unexpected(std::move(read.error()));
    const json& reply = *read;
    const json* fields[3] = {nullptr, nullptr, nullptr};
    if (reply.is_object()) {
        const char* keys[3] = {"success", "url", "error"};
        for (int i = 0; i < 3; ++i) {
            if (auto found = reply.find(keys[i]); found != reply.end()) fields[i] = &*found;
        }
    } else if (reply.is_array()) {
        if (reply.size() > 3) {
            return std::unexpected(fmt::format("invalid length {}, expected struct UploadResponse with 3 elements", reply.size()));
        }
        for (std::size_t i = 0; i < reply.size(); ++i) fields[i] = &reply[i];
    } else {
        return std::unexpected(std::string("invalid type: expected struct UploadResponse"));
    }

    UploadResponse response;
    if (fields[0] != nullptr) {
        if (!fields[0]->is_boolean()) return std::unexpected(std::string("invalid type for `success`: expected a boolean"));
        response.success = fields[0]->get<bool>();
    }
    auto url = optional_text(fields[1], "url");
    if (!url) return std::unexpected(url.error());
    auto error = optional_text(fields[2], "error");
    if (!error) return std::unexpected(error.error());
    response.url = std::move(*url);
    response.error = std::move(*error);
    return response;
}

}  // namespace tolvarium
