// parse_cloud_entries: the listing read straight into rows as the parser walks the body, instead
// of building the whole document as a tree first (a first sync reads every row of the account,
// and the tree's nodes cost more than the rows); plain text takes the quick walk of
// plain_json_scan.hpp, anything else the general parser. The answers are those of reading the tree: the
// body must be valid JSON first, then free of repeated keys at every depth, then an array, and
// then the first row in order that breaks a rule names its first fault in the fields' order.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client/reply_json.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/plain_json_scan.hpp"

namespace tolvarium {
namespace {

using json = nlohmann::json;

std::string refusal(std::string_view why) { return fmt::format("{}: expected {}", why, CloudEntry::expecting); }

// The entry type of a row that names none, as of a local entry made without one.
constexpr std::string_view kDefaultEntryType = "password";

enum class Slot : std::uint8_t { Absent, Read, WrongType };

// The fields in the order their faults are named; the text fields first.
struct FieldRule {
    const char* name;
    std::string CloudEntry::*text;  // null: client_updated_at and is_deleted, read apart
    bool required;
};
constexpr std::size_t kTextFields = 12;
constexpr std::size_t kClientTime = 12;
constexpr std::size_t kDeleted = 13;
const std::array<FieldRule, 14> kFields = {{
    {"id", &CloudEntry::id, true},
    {"user_id", &CloudEntry::user_id, true},
    {"title_enc", &CloudEntry::title_enc, true},
    {"username_enc", &CloudEntry::username_enc, true},
    {"password_enc", &CloudEntry::password_enc, true},
    {"url_enc", &CloudEntry::url_enc, true},
    {"notes_enc", &CloudEntry::notes_enc, true},
    {"custom_fields_enc", &CloudEntry::custom_fields_enc, false},
    {"tags_enc", &CloudEntry::tags_enc, false},
    {"totp_secret_enc", &CloudEntry::totp_secret_enc, false},
    {"entry_type", &CloudEntry::entry_type, false},
    {"category", &CloudEntry::category, true},
    {"client_updated_at", nullptr, false},
    {"is_deleted", nullptr, true},
}};

// The field named `key`. Rows list their keys in one order, so the search starts after the
// field found last (`hint`).
std::optional<std::size_t> field_index(const std::string& key, std::size_t& hint) {
    for (std::size_t k = 0; k < kFields.size(); ++k) {
        const std::size_t i = (hint + k) % kFields.size();
        if (key == kFields[i].name) {
            hint = i + 1;
            return i;
        }
    }
    return std::nullopt;
}

// An open array or object. A row keeps its known keys in `slots`; every other object keeps the
// keys it has seen, and so does a row for the keys that are not fields.
struct Frame {
    bool row = false;
    std::vector<std::string> keys;
    std::array<Slot, kFields.size()> slots{};
};

// The SAX handler nlohmann's parser drives.
class ListingReader {
public:
    std::vector<CloudEntry> rows;
    std::optional<std::string> duplicate;   // the first key met twice in one object
    std::optional<std::string> row_fault;   // the first row's first fault
    bool top_is_array = false;

    // Each value callback answers, through scalar(), whether the row's field may hold it.
    bool null() {
        return scalar([](CloudEntry& row, std::size_t i) {
            if (i != kClientTime) return false;
            row.client_updated_at.reset();
            return true;
        });
    }
    bool boolean(bool value) {
        return scalar([&](CloudEntry& row, std::size_t i) {
            if (i != kDeleted) return false;
            row.is_deleted = value;
            return true;
        });
    }
    bool number_integer(json::number_integer_t) { return scalar(refuse); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(refuse); }
    bool number_float(json::number_float_t, const std::string&) { return scalar(refuse); }
    bool binary(json::binary_t&) { return scalar(refuse); }
    bool string(std::string& value) {
        return scalar([&](CloudEntry& row, std::size_t i) {
            if (i < kTextFields) row.*kFields[i].text = std::move(value);
            else if (i == kClientTime) row.client_updated_at = std::move(value);
            else return false;
            return true;
        });
    }

    bool start_object(std::size_t) {
        const bool is_row = stack_.size() == 1 && top_is_array;
        if (is_row) {
            row_ = CloudEntry{};
            row_.entry_type = std::string(kDefaultEntryType);
        } else if (!stack_.empty()) {
            value_of_container();
        }
        stack_.push_back(Frame{is_row, {}, {}});
        return true;
    }
    bool key(std::string& name) {
        Frame& frame = stack_.back();
        field_ = frame.row ? field_index(name, hint_) : std::nullopt;
        if (field_) {
            if (frame.slots[*field_] != Slot::Absent) note_duplicate(name);
            return true;
        }
        for (const std::string& seen : frame.keys) {
            if (seen == name) {
                note_duplicate(name);
                return true;
            }
        }
        frame.keys.push_back(name);
        return true;
    }
    bool end_object() {
        const bool was_row = stack_.back().row;
        if (was_row) finish_row(stack_.back());
        stack_.pop_back();
        field_.reset();
        return true;
    }
    bool start_array(std::size_t) {
        if (stack_.empty()) top_is_array = true;
        else value_of_container();
        stack_.push_back(Frame{});
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        field_.reset();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    static bool refuse(CloudEntry&, std::size_t) { return false; }

    // A value that is not a container, where it stands: a row's field, an element of the list, or
    // anything inside a value that is not read.
    template <typename Take>
    bool scalar(Take take) {
        if (stack_.empty()) return true;  // the whole body, not an array
        const Frame& frame = stack_.back();
        if (frame.row) {
            if (field_) {
                Slot& slot = stack_.back().slots[*field_];
                if (slot == Slot::Absent) slot = take(row_, *field_) ? Slot::Read : Slot::WrongType;
            }
            field_.reset();
        } else if (stack_.size() == 1 && top_is_array) {
            element_not_an_object();
        }
        return true;
    }

    // An array or object opening where a value stands.
    void value_of_container() {
        Frame& frame = stack_.back();
        if (frame.row) {
            if (field_ && frame.slots[*field_] == Slot::Absent) frame.slots[*field_] = Slot::WrongType;
            field_.reset();
        } else if (stack_.size() == 1 && top_is_array) {
            element_not_an_object();
        }
    }

    void element_not_an_object() {
        if (!row_fault) row_fault = refusal("invalid type: not an object");
    }

    void note_duplicate(const std::string& name) {
        if (!duplicate) duplicate = name;
    }

    void finish_row(const Frame& frame) {
        if (row_fault) return;  // an earlier row already refuses the listing
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const FieldRule& rule = kFields[i];
            if (frame.slots[i] == Slot::WrongType) {
                row_fault = refusal(fmt::format("invalid type for `{}`", rule.name));
                return;
            }
            if (frame.slots[i] == Slot::Absent && rule.required) {
                row_fault = refusal(fmt::format("missing field `{}`", rule.name));
                return;
            }
        }
        rows.push_back(std::move(row_));
    }

    std::vector<Frame> stack_;
    CloudEntry row_;
    std::optional<std::size_t> field_;  // the row's field whose value comes next
    std::size_t hint_ = 0;
};

}  // namespace

std::expected<std::vector<CloudEntry>, std::string> parse_cloud_entries(std::string_view body) {
    // A row nests three levels at most; a body of brackets is refused before any frame is kept.
    if (!json_nesting_within(body)) {
        return std::unexpected(fmt::format("error decoding response body: nested deeper than {} levels",
                                           kReplyNestingLimit));
    }
    ListingReader reader;
    if (!scan_plain_json(body, reader)) {
        // Outside the plain subset, or not JSON at all: the general parser reads it all again.
        reader = ListingReader();
        if (!json::sax_parse(body.begin(), body.end(), &reader)) {
            return std::unexpected(std::string("error decoding response body: invalid JSON"));
        }
    }
    if (reader.duplicate) return std::unexpected(refusal(fmt::format("duplicate field `{}`", *reader.duplicate)));
    if (!reader.top_is_array) return std::unexpected(refusal("invalid type: expected a sequence"));
    if (reader.row_fault) return std::unexpected(*reader.row_fault);
    return std::move(reader.rows);
}

}  // namespace tolvarium
