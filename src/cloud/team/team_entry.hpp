#pragma once
// A team entry in its three shapes: EntryPlaintext, the secret part that is stored only
// encrypted under the category key (the row's data_enc); TeamEntryInput, what the page hands to
// add and update; TeamEntry, what the commands hand back. A team entry has a clear title and
// these five secret texts, nothing else (no kind, category, custom fields or tags).

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

struct EntryPlaintext {
    std::string username;
    std::string password;
    std::string url;
    std::string notes;
    std::string totp_secret;

    bool operator==(const EntryPlaintext&) const = default;
};

// Compact JSON with exactly the five keys in this order, every value a string; non-ASCII as its
// UTF-8 bytes. The text is a plaintext: encrypt it and drop it, never store or log it.
std::string write_entry_plaintext(const EntryPlaintext& plaintext);

// One JSON value with only white space around it: an object holding the five keys as strings
// (any order, other keys ignored, a key given twice refused) or an array of exactly five strings
// in field order. Anything else is refused with the reader's description of the fault.
std::expected<EntryPlaintext, std::string> read_entry_plaintext(std::string_view text);

struct TeamEntryInput {
    std::string title;
    EntryPlaintext secret;
};

// The entry as the page reads it: id, team_category_id, created_by, title, username, password,
// url, notes, totp_secret, created_at, updated_at, in this order, every value a text.
struct TeamEntry {
    std::string id;
    std::string team_category_id;
    std::string created_by;
    std::string title;
    EntryPlaintext secret;
    std::string created_at;
    std::string updated_at;

    // The row's clear columns (each its text, else empty) with `secret` beside them.
    static TeamEntry from_row(const nlohmann::json& row, EntryPlaintext secret);
    nlohmann::ordered_json to_json() const;
};

}  // namespace tolvarium
