#pragma once
// EntryInput: the plain content of an entry being added or changed (the `entry` argument of
// add_entry and update_entry, and what the imports and the browser-extension save build).

#include <string>

#include "vault/entry.hpp"

namespace tolvarium {

struct EntryInput {
    std::string title;
    std::string username;
    std::string password;
    std::string url;
    std::string notes;
    std::string category;
    std::string entry_type = std::string(kLoginEntryType);
    std::string totp_secret;
    std::string custom_fields = std::string(kNoCustomFields);
    std::string tags;

    bool operator==(const EntryInput&) const = default;
};

}  // namespace tolvarium
