#include "cloud/team/team_entry.hpp"

#include <array>
#include <fmt/format.h>
#include <set>

#include "cloud/team/team_requests.hpp"

namespace tolvarium {
namespace {

constexpr std::array<std::string_view, 5> kSecretKeys = {"username", "password", "url", "notes", "totp_secret"};

std::array<std::string*, 5> secret_fields(EntryPlaintext& plaintext) {
    return {&plaintext.username, &plaintext.password, &plaintext.url, &plaintext.notes, &plaintext.totp_secret};
}

std::string_view kind_of(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "a sequence";
        case nlohmann::json::value_t::object: return "a map";
        default: return "a number";
    }
}

std::expected<std::string, std::string> text_field(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string for `{}`", kind_of(value), key));
    }
    return value.get<std::string>();
}

}  // namespace

std::string write_entry_plaintext(const EntryPlaintext& plaintext) {
    nlohmann::ordered_json out;
    auto copy = plaintext;
    auto fields = secret_fields(copy);
    for (std::size_t i = 0; i < kSecretKeys.size(); ++i) out[std::string(kSecretKeys[i])] = *fields[i];
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<EntryPlaintext, std::string> read_entry_plaintext(std::string_view text) {
    // The parser keeps the last of two equal keys silently, and other readers keep the first: a
    // second look at each key of the outer object makes any repeated key, of a field or not, a
    // refusal instead of a guess at which of two passwords is the entry's.
    std::set<std::string> seen;
    std::string repeated;
    auto note_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second &&
            repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text.begin(), text.end(), note_keys);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }

    EntryPlaintext plaintext;
    auto fields = secret_fields(plaintext);
    if (value.is_object()) {
        if (!repeated.empty()) return std::unexpected(fmt::format("duplicate field `{}`", repeated));
        for (std::size_t i = 0; i < kSecretKeys.size(); ++i) {
            auto found = value.find(kSecretKeys[i]);
            if (found == value.end()) return std::unexpected(fmt::format("missing field `{}`", kSecretKeys[i]));
            auto read = text_field(*found, kSecretKeys[i]);
            if (!read) return std::unexpected(read.error());
            *fields[i] = std::move(*read);
        }
        return plaintext;
    }
    if (value.is_array()) {
        if (value.size() != kSecretKeys.size()) {
            return std::unexpected(
                fmt::format("invalid length {}, expected struct EntryPlaintext with 5 elements", value.size()));
        }
        for (std::size_t i = 0; i < kSecretKeys.size(); ++i) {
            auto read = text_field(value[i], kSecretKeys[i]);
            if (!read) return std::unexpected(read.error());
            *fields[i] = std::move(*read);
        }
        return plaintext;
    }
    return std::unexpected(fmt::format("invalid type: {}, expected struct EntryPlaintext", kind_of(value)));
}

TeamEntry TeamEntry::from_row(const nlohmann::json& row, EntryPlaintext secret) {
    return {read_json_string(row, "id"),    read_json_string(row, "team_category_id"),
            read_json_string(row, "created_by"), read_json_string(row, "title"),
            std::move(secret),              read_json_string(row, "created_at"),
            read_json_string(row, "updated_at")};
}

nlohmann::ordered_json TeamEntry::to_json() const {
    nlohmann::ordered_json out;
    out["id"] = id;
    out["team_category_id"] = team_category_id;
    out["created_by"] = created_by;
    out["title"] = title;
    out["username"] = secret.username;
    out["password"] = secret.password;
    out["url"] = secret.url;
    out["notes"] = secret.notes;
    out["totp_secret"] = secret.totp_secret;
    out["created_at"] = created_at;
    out["updated_at"] = updated_at;
    return out;
}

}  // namespace tolvarium
