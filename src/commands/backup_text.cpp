#include "commands/backup_text.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include "support/utf8.hpp"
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

// The members of one record as read so far: the last value of each counts, and only a text is a
// value (a later value of another kind undoes an earlier text).
class RecordMembers {
public:
    void clear() {
        for (auto& member : members_) member.reset();
    }
    void set(std::size_t slot, std::string&& text) {
        if (slot != kNoMember) members_[slot] = std::move(text);
    }
    void unset(std::size_t slot) {
        if (slot != kNoMember) members_[slot].reset();
    }

    // A record holds at least one of the entry's members as a text.
    bool is_record() const {
        for (std::size_t i = 0; i < kEntryMemberCount; ++i) {
            if (members_[i]) return true;
        }
        return false;
    }

    // The entry, its members' texts moved out; defaults for the rest.
    BackupEntry take_entry() {
        // The identity first: it tests the naming members before they are moved out.
        std::optional<BackupIdentity> identity;
        if (members_[10] || members_[12]) {
            identity = BackupIdentity{take(10, ""), take(11, ""), take(12, ""), take(13, "")};
        }
        return BackupEntry{take(0, "Sin título"), take(1, ""), take(2, ""), take(3, ""), take(4, ""),
                           take(5, kDefaultCategory), take(6, "password"), take(7, ""), take(8, kNoCustomFields),
                           take(9, ""), std::move(identity)};
    }

private:
    std::string take(std::size_t slot, std::string_view fallback) {
        return members_[slot] ? std::move(*members_[slot]) : std::string(fallback);
    }

    std::array<std::optional<std::string>, kNoMember> members_;
};

// Where a record ends: added when it holds an entry, else counted as left out.
void finish_record(RecordMembers& members, BackupEntriesRead& read) {
    if (members.is_record()) {
        read.entries.push_back(members.take_entry());
    } else {
        ++read.left_out;
    }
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
                members_.clear();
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
            if (in_record_) {
                finish_record(members_, read_);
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
        if (text) {
            members_.set(slot_, std::move(*text));
        } else {
            members_.unset(slot_);
        }
        slot_ = kNoMember;
    }

    BackupEntriesRead& read_;
    std::optional<std::string> failure_;
    const char* top_type_ = "discarded";
    int depth_ = 0;
    bool in_record_ = false;
    std::size_t slot_ = kNoMember;
    RecordMembers members_;
};

// The entries JSON exactly as this program writes it: no white space, and every member of every
// record a text. Such a text is read here in one pass over its bytes, several times faster than
// through the JSON library; any other text, and any fault, answers nothing, and the full reader
// then reads it from the start (it alone words the refusals).
class CompactEntriesReader {
public:
    explicit CompactEntriesReader(std::string_view text) : text_(text) {}

    std::optional<BackupEntriesRead> read() {
        if (utf8_fault(text_)) return std::nullopt;
        BackupEntriesRead read;
        if (!eat('[')) return std::nullopt;
        if (!eat(']')) {
            do {
                if (!record(read)) return std::nullopt;
            } while (eat(','));
            if (!eat(']')) return std::nullopt;
        }
        if (pos_ != text_.size()) return std::nullopt;
        return read;
    }

private:
    bool eat(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool record(BackupEntriesRead& read) {
        if (!eat('{')) return false;
        members_.clear();
        if (!eat('}')) {
            do {
                if (!text(key_) || !eat(':') || !text(value_)) return false;
                members_.set(member_slot(key_), std::move(value_));
            } while (eat(','));
            if (!eat('}')) return false;
        }
        finish_record(members_, read);
        return true;
    }

    bool hex4(std::uint32_t& out) {
        if (text_.size() - pos_ < 4) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[pos_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            out = out << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // A JSON text with the escapes JSON allows; false for anything else (a control character, a
    // lone surrogate, an unknown escape, no closing quote).
    bool text(std::string& out) {
        if (!eat('"')) return false;
        out.clear();
        for (;;) {
            std::size_t run = pos_;
            while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
                   static_cast<unsigned char>(text_[run]) >= 0x20) {
                ++run;
            }
            out.append(text_.substr(pos_, run - pos_));
            pos_ = run;
            if (pos_ >= text_.size() || static_cast<unsigned char>(text_[pos_]) < 0x20) return false;
            if (text_[pos_++] == '"') return true;
            if (pos_ >= text_.size()) return false;
            switch (text_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string key_;
    std::string value_;
    RecordMembers members_;
};

}  // namespace

std::expected<BackupEntriesRead, std::string> read_backup_entries_json(std::string_view text) {
    if (auto compact = CompactEntriesReader(text).read()) return std::move(*compact);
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
