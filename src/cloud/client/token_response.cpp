#include "cloud/client/token_response.hpp"

#include <fmt/format.h>

#include <array>

#include "cloud/client/reply_json.hpp"
#include "support/json_conversion.hpp"
#include "support/json_text.hpp"

namespace tolvarium {
namespace {

using Fields = std::array<const char*, 3>;

// The three values of a record, by key from an object or by position from an array.
std::expected<std::array<const nlohmann::json*, 3>, std::string> record_values(const nlohmann::json& value,
                                                                               std::string_view name,
                                                                               const Fields& keys) {
    std::array<const nlohmann::json*, 3> found{};
    if (value.is_object()) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto it = value.find(keys[i]);
            if (it == value.end()) return std::unexpected(fmt::format("missing field `{}`", keys[i]));
            found[i] = &*it;
        }
        return found;
    }
    if (value.is_array()) {
        if (value.size() < keys.size()) {
            return std::unexpected(fmt::format("invalid length {}, expected struct {} with 3 elements", value.size(), name));
        }
        if (value.size() > keys.size()) {
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        for (std::size_t i = 0; i < keys.size(); ++i) found[i] = &value[i];
        return found;
    }
    return std::unexpected(invalid_type(value, fmt::format("struct {}", name)));
}

std::expected<UserPayload, std::string> read_user(const nlohmann::json& value) {
    auto values = record_values(value, "UserPayload", {"id", "email", "user_metadata"});
    if (!values) return std::unexpected(values.error());
    auto id = read_text(*(*values)[0]);
    if (!id) return std::unexpected(id.error());
    auto email = read_text(*(*values)[1]);
    if (!email) return std::unexpected(email.error());
    return UserPayload{std::move(*id), std::move(*email), *(*values)[2]};
}

}  // namespace

std::string UserPayload::enc_salt() const { return text_member(user_metadata, "enc_salt"); }

std::expected<TokenResponse, std::string> read_token_response(std::string_view body) {
    auto read = read_reply_json(body);
    if (!read) return std::unexpected(std::string("error decoding response body: expected value"));
    const nlohmann::json& value = *read;
    auto values = record_values(value, "TokenResponse", {"access_token", "refresh_token", "user"});
    if (!values) return std::unexpected(values.error());
    auto access = read_text(*(*values)[0]);
    if (!access) return std::unexpected(access.error());
    auto refresh = read_text(*(*values)[1]);
    if (!refresh) return std::unexpected(refresh.error());
    auto user = read_user(*(*values)[2]);
    if (!user) return std::unexpected(user.error());
    return TokenResponse{std::move(*access), std::move(*refresh), std::move(*user)};
}

}  // namespace tolvarium
