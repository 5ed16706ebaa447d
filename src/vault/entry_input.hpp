#pragma once
// EntryInput: the plain content of an entry being added or changed (the `entry` argument of
// add_entry and update_entry, and what the imports and the browser-extension save build).

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr std::string_view default_entry_type = "password";
inline constexpr std::string_view default_custom_fields = "[]";

struct EntryInput {
    std::string title;
    std::string username;
    std::string password;
    std::string url;
    std::string notes;
    std::string category;
    std::string entry_type = std::string(default_entry_type);
    std::string totp_secret;
    std::string custom_fields = std::string(default_custom_fields);
    std::string tags;

    bool operator==(const EntryInput&) const = default;

    // Reads a command's JSON argument:
    // - an object: the ten keys matched exactly; every value must be a string (null refused, also
    //   for keys with defaults); other keys ignored; the first missing one of the six required
    //   keys is refused with "missing field `{key}`";
    // - an array of 6 to 10 strings in declaration order; fewer is refused with
    //   "invalid length {n}, expected struct EntryInput with 10 elements", more with
    //   "invalid length {n}, expected fewer elements in array";
    // - anything else: "invalid type: {found}, expected struct EntryInput".
    // A value of the wrong kind: "invalid type: {found}, expected a string".
    static std::expected<EntryInput, std::string> deserialize(const nlohmann::json& value);
};

// How the argument reader names what it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tolvarium
