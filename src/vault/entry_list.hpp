#pragma once
// EntryList: the main list of entries as get_entries answers it. Its entries carry the same
// fields as an Entry (title, username, url, notes, custom_fields and tags decrypted; password_enc
// as stored; no totp_secret, only has_totp), as views of texts the list holds together, so that a
// list of thousands of entries is not thousands of strings each allocated on its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "support/json_writer.hpp"
#include "vault/text_arena.hpp"

namespace tolvarium {

// One listed entry; its texts are views into the list (or arena) that holds them.
struct ListedEntry {
    std::int64_t id = 0;
    std::string_view title;
    std::string_view username;
    std::string_view password_enc;
    std::string_view url;
    std::string_view notes;
    std::string_view category;
    std::string_view created_at;
    std::string_view updated_at;
    std::optional<std::string_view> cloud_id;
    std::string_view client_updated_at;
    bool is_deleted = false;
    std::optional<std::string_view> synced_at;
    bool is_favorite = false;
    std::string_view entry_type;
    bool has_totp = false;
    std::string_view custom_fields;
    std::string_view tags;
    std::optional<std::string_view> last_used_at;
    bool unreadable = false;  // as Entry::unreadable

    // Equal when every field holds the same text, wherever the texts are kept.
    bool operator==(const ListedEntry&) const = default;
};

class EntryList {
public:
    EntryList() = default;
    EntryList(EntryList&&) noexcept = default;
    EntryList& operator=(EntryList&&) noexcept = default;
    // A copy would view the other list's texts.
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;

    // `entries`, whose texts `texts` holds, ordered stably by lower-cased title compared byte by
    // byte (the order of code points): the order of sort_by_title.
    static EntryList by_title(TextArena texts, std::vector<ListedEntry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const ListedEntry& operator[](std::size_t i) const { return entries_[i]; }
    std::vector<ListedEntry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<ListedEntry>::const_iterator end() const { return entries_.end(); }

    // Equal when they list equal entries in the same order.
    bool operator==(const EntryList& other) const { return entries_ == other.entries_; }

    // Bytes of text the entries hold together.
    std::size_t text_size() const { return texts_ ? texts_->size() : 0; }
    // The storage of the entries' texts, for a holder of some of their views that outlives the
    // list (the search index); the texts are zeroed once the last holder lets them go.
    std::shared_ptr<const TextArena> shared_texts() const { return texts_; }

private:
    std::shared_ptr<TextArena> texts_;
    std::vector<ListedEntry> entries_;
};

// The list as one compact JSON array, byte for byte what serialize_entries writes for the same
// entries as Entry values.
void write_json(JsonWriter& out, const EntryList& list);

}  // namespace tolvarium
