#pragma once
// EntryColumns: the ten content values of one entry, handed to the statements that write a whole
// entry. The secret ones arrive already encrypted; category and entry_type are clear text. The
// statements store exactly what they are given.

#include <string>

namespace tolvarium {

struct EntryColumns {
    std::string title;
    std::string username;
    std::string password_enc;
    std::string url;
    std::string notes;
    std::string category;
    std::string entry_type;
    std::string totp_secret;
    std::string custom_fields;
    std::string tags;

    bool operator==(const EntryColumns&) const = default;
};

}  // namespace tolvarium
