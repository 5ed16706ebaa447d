#include "commands/backup_text.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include "vault/entry.hpp"

namespace tolvarium {

std::string join_backup_text(char version, std::string_view salt_base64, std::string_view payload) {
    std::string out;
    out.reserve(kBackupMagic.size() + salt_base64.size() + payload.size() + 4);
    out += kBackupMagic;
    out += '.';
    out += version;
    out += '.';
    out += salt_base64;
    out += '.';
    out += payload;
    return out;
}

std::optional<BackupTextParts> split_backup_text(std::string_view content, std::string_view version) {
    std::string_view parts[3];
    std::string_view rest = content;
    for (auto& part : parts) {
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos) return std::nullopt;
        part = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
    }
    if (parts[0] != kBackupMagic || parts[1] != version) return std::nullopt;
    return BackupTextParts{parts[2], rest};
}

std::string write_backup_entries_json(const std::vector<BackupEntry>& entries, BackupMembers members) {
    // nlohmann::json keeps object members in a std::map, which writes them in byte order.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& e : entries) {
        nlohmann::json object = {{"title", e.title},
                                 {"username", e.username},
                                 {"password", e.password},
                                 {"url", e.url},
                                 {"notes", e.notes},
                                 {"category", e.category},
                                 {"entry_type", e.entry_type},
                                 {"totp_secret", e.totp_secret},
                                 {"custom_fields", e.custom_fields},
                                 {"tags", e.tags}};
        if (members == BackupMembers::ContentAndIdentity && e.identity) {
            object["id"] = e.identity->id;
            object["created_at"] = e.identity->created_at;
            object["cloud_id"] = e.identity->cloud_id;
            object["client_updated_at"] = e.identity->client_updated_at;
        }
        array.push_back(std::move(object));
    }
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using nlohmann::json;

// The members a record is read from: the entry's ten, then the identity's four.
constexpr std::string_view kRecordMembers[] = {"title",       "username",      "password", "url",        "notes",
                                               "category",    "entry_type",    "totp_secret", "custom_fields", "tags",
                                               "id",          "created_at",    "cloud_id", "client_updated_at"};
constexpr std::size_t kEntryMemberCount = 10;
constexpr std::size_t kNoMember = std::size(kRecordMembers);

std::size_t member_slot(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kRecordMembers); ++i) {
        if (kRecordMembers[i] == name) return i;
    }
    return kNoMember;
}

// Reads the entries JSON as the parser walks it, one record at a time, without building a tree:
// each element of the top array is taken when it ends. Inside a record, a member's last value
// counts (as in the object a tree would build), and only a text is a value; anything nested
// deeper is passed over.
class EntriesReader final : public nlohmann::json_sax<json> {
public:
    explicit EntriesReader(BackupEntriesRead& read) : read_(read) {}

    const std::optional<std::string>& failure() const { return failure_; }
    // The type of the whole text's value, as the JSON library names it.
    const char* top_type() const { return top_type_; }

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("boolean"); }
    bool number_integer(number_integer_t) override { return scalar("number"); }
    bool number_unsigned(number_unsigned_t) override { return scalar("number"); }
    bool number_float(number_float_t, const string_t&) override { return scalar("number"); }
    bool string(string_t& value) override { return scalar("string", &value); }
    bool binary(binary_t&) override { return scalar("binary"); }

    bool start_object(std::size_t) override { return open("object"); }
    bool start_array(std::size_t) override { return open("array"); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ == kRecordDepth && in_record_) slot_ = member_slot(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        failure_ = e.what();
        return false;
    }

private:
    static constexpr int kElementDepth = 1;  // inside the top array
    static constexpr int kRecordDepth = 2;   // inside one of its objects

    // A value that is not a list or an object; `text` when it is a text.
    bool scalar(const char* type, string_t* text = nullptr) {
        if (depth_ == 0) {
            top_type_ = type;
        } else if (depth_ == kElementDepth) {
            ++read_.left_out;
        } else if (depth_ == kRecordDepth && in_record_) {
            take_member(text);
        }
        return true;
    }

    bool open(const char* type) {
        if (depth_ == 0) {
            top_type_ = type;
        } else if (depth_ == kElementDepth && top_is_array()) {
            in_record_ = type == std::string_view("object");
            if (in_record_) {
                for (auto& member : members_) member.reset();
                slot_ = kNoMember;
            }
        } else if (depth_ == kRecordDepth && in_record_) {
            take_member(nullptr);  // a list or an object is not a text
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == kElementDepth && top_is_array()) {
            if (in_record_ && is_record()) {
                read_.entries.push_back(entry());
            } else {
                ++read_.left_out;
            }
            in_record_ = false;
        }
        return true;
    }

    bool top_is_array() const { return top_type_ == std::string_view("array"); }

    // The value of the member just named: a text, or (null) something that is not one.
    void take_member(string_t* text) {
        if (slot_ == kNoMember) return;
        if (text) {
            members_[slot_] = std::move(*text);
        } else {
            members_[slot_].reset();
        }
        slot_ = kNoMember;
    }

    // A record holds at least one of the entry's members as a text.
    bool is_record() const {
        for (std::size_t i = 0; i < kEntryMemberCount; ++i) {
            if (members_[i]) return true;
        }
        return false;
    }

    std::string member_or(std::size_t slot, std::string_view fallback) {
        return members_[slot] ? std::move(*members_[slot]) : std::string(fallback);
    }

    BackupEntry entry() {
        // The identity first: it tests the naming members before they are moved out.
        std::optional<BackupIdentity> identity;
        if (members_[10] || members_[12]) {
            identity = BackupIdentity{member_or(10, ""), member_or(11, ""), member_or(12, ""), member_or(13, "")};
        }
        return BackupEntry{member_or(0, "Sin título"),
                           member_or(1, ""),
                           member_or(2, ""),
                           member_or(3, ""),
                           member_or(4, ""),
                           member_or(5, kDefaultCategory),
                           member_or(6, "password"),
                           member_or(7, ""),
                           member_or(8, kNoCustomFields),
                           member_or(9, ""),
                           std::move(identity)};
    }

    BackupEntriesRead& read_;
    std::optional<std::string> failure_;
    const char* top_type_ = "discarded";
    int depth_ = 0;
    bool in_record_ = false;
    std::size_t slot_ = kNoMember;
    std::array<std::optional<std::string>, kNoMember> members_;
};

}  // namespace

std::expected<BackupEntriesRead, std::string> read_backup_entries_json(std::string_view text) {
    BackupEntriesRead read;
    EntriesReader reader(read);
    // Nothing of the text is kept but the records it holds: a crafted text of a million tiny
    // elements costs its own bytes and the entries it really holds, not a tree besides.
    json::sax_parse(text, &reader);
    if (reader.failure()) return std::unexpected(*reader.failure());
    if (std::string_view(reader.top_type()) != "array") {
        return std::unexpected(std::string("invalid type: expected a JSON array of entries, found ") +
                               reader.top_type());
    }
    return read;
}

}  // namespace tolvarium
