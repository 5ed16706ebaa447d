// The entry operations that read: lists, search, tags, addresses, passwords.
#include <functional>
#include <map>
#include <set>

#include "vault/entry_search.hpp"
#include "vault/field_cipher.hpp"
#include "vault/unreadable_entry.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

namespace {

VaultResult<std::vector<Entry>> decrypted(DbResult<std::vector<Entry>> rows, const SecretKey& key) {
    if (!rows) return std::unexpected(VaultError::from_db_error(rows.error()));
    return decrypt_entries(std::move(*rows), key);
}

}  // namespace

VaultResult<std::vector<Entry>> Vault::list_active_entries() {
    if (!key_) return std::unexpected(VaultError::locked());
    return decrypted(statements::select_active_entries(conn_), *key_);
}

VaultResult<EntryList> Vault::list_entries(const std::optional<std::string>& category, std::string_view search) {
    if (!key_) return std::unexpected(VaultError::locked());
    // One cipher decrypts every field straight from its row, for the rows read and for the
    // search's probe alike.
    FieldCipher cipher(*key_);
    std::function<bool(const Statement&)> admit;
    // A search decides on the searched fields of the raw row, decrypted into one reused probe, so
    // that the many rows it drops are never built. A row it admits is then read and decrypted
    // like any listed row; one that cannot be read is left out as in every list.
    const std::string lowered = lower_case(search);
    Entry probe;
    const std::pair<std::string*, std::string_view> searched[] = {
        {&probe.title, "title"}, {&probe.username, "username"}, {&probe.url, "url"},
        {&probe.notes, "notes"}, {&probe.tags, "tags"}};
    if (!search.empty()) {
        admit = [&](const Statement& row) {
            for (const auto& [field, name] : searched) {
                const auto index = row.column_index(name);
                const auto text = index ? row.column_text_view(*index) : std::nullopt;
                const std::string_view stored = text.value_or(std::string_view());
                // Ciphertext that does not open is no text to find; a text kept in clear is.
                if (!cipher.decrypt_into(stored, *field)) {
                    if (looks_sealed(stored)) field->clear();
                    else field->assign(stored);
                }
            }
            return entry_matches_search(probe, lowered);
        };
    }
    TextArena texts;
    auto rows = statements::select_listed_entries(conn_, category, cipher, texts, admit);
    if (!rows) return std::unexpected(VaultError::from_db_error(rows.error()));
    return EntryList::by_title(std::move(texts), std::move(*rows));
}

VaultResult<std::vector<Entry>> Vault::list_recent_entries(std::int64_t limit) {
    if (!key_) return std::unexpected(VaultError::locked());
    return decrypted(statements::select_recent_entries(conn_, limit), *key_);
}

VaultResult<std::vector<Entry>> Vault::list_trash() {
    if (!key_) return std::unexpected(VaultError::locked());
    return decrypted(statements::select_trash(conn_), *key_);
}

VaultResult<std::vector<std::string>> Vault::list_categories() {
    if (!key_) return std::unexpected(VaultError::locked());
    auto categories = statements::select_categories(conn_);
    if (!categories) return std::unexpected(VaultError::from_db_error(categories.error()));
    return std::move(*categories);
}

VaultResult<std::vector<std::string>> Vault::list_tags() {
    if (!key_) return std::unexpected(VaultError::locked());
    auto stored = statements::select_tags(conn_);
    if (!stored) return std::unexpected(VaultError::from_db_error(stored.error()));
    FieldCipher cipher(*key_);
    std::set<std::string> tags;  // std::string orders as unsigned bytes
    for (const auto& text : *stored) {
        auto plain = cipher.decrypt(text);
        // Sealed tags that do not open (an unreadable entry's) name no tag; tags kept in clear do.
        if (!plain && looks_sealed(text)) continue;
        const std::string_view tags_text = plain ? std::string_view(*plain) : std::string_view(text);
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = tags_text.find(',', start);
            const auto piece = tags_text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            std::string tag = trim_white_space(piece);
            if (!tag.empty()) tags.insert(std::move(tag));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    return std::vector<std::string>(tags.begin(), tags.end());
}

VaultResult<std::vector<Entry>> Vault::find_entries_by_url(std::string_view url) {
    if (url.empty()) return std::vector<Entry>();
    if (!key_) return std::unexpected(VaultError::locked());
    auto entries = decrypted(statements::select_active_entries(conn_), *key_);
    if (!entries) return entries;
    std::erase_if(*entries, [url](const Entry& entry) { return entry.url != url; });
    return entries;
}

VaultResult<std::vector<std::vector<Entry>>> Vault::find_duplicates_by_url() {
    if (!key_) return std::unexpected(VaultError::locked());
    auto entries = decrypted(statements::select_active_entries(conn_), *key_);
    if (!entries) return std::unexpected(entries.error());
    // Groups in the order their url first appears; members in the statement's order.
    std::vector<std::vector<Entry>> groups;
    std::map<std::string, std::size_t> group_of_url;
    for (auto& entry : *entries) {
        if (entry.entry_type != kLoginEntryType || entry.url.empty()) continue;
        auto [it, added] = group_of_url.try_emplace(entry.url, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(std::move(entry));
    }
    std::erase_if(groups, [](const std::vector<Entry>& group) { return group.size() < 2; });
    return groups;
}

VaultResult<std::vector<std::pair<std::int64_t, std::string>>> Vault::list_passwords() {
    if (!key_) return std::unexpected(VaultError::locked());
    auto entries = statements::select_active_entries(conn_);
    if (!entries) return std::unexpected(VaultError::from_db_error(entries.error()));
    FieldCipher cipher(*key_);
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& entry : *entries) {
        if (entry.entry_type != kLoginEntryType || entry.password_enc.empty()) continue;
        auto plain = cipher.decrypt(entry.password_enc);
        if (plain && !plain->empty()) out.emplace_back(entry.id, std::move(*plain));
    }
    return out;
}

VaultResult<std::string> Vault::get_password(std::int64_t entry_id) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto stored = statements::select_password_enc(conn_, entry_id);
    if (!stored) return std::unexpected(VaultError::from_db_error(stored.error()));
    auto plain = decrypt_field(*stored, *key_);
    if (!plain) return std::unexpected(VaultError::crypto(plain.error()));
    return std::move(*plain);
}

}  // namespace tolvarium
