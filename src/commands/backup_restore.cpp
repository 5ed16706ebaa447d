#include "commands/backup_restore.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "support/crypto/hashes.hpp"
#include "support/crypto/wipe.hpp"
#include "support/rfc3339.hpp"
#include "vault/field_cipher.hpp"
#include "vault/restore_statements.hpp"
#include "vault/stored_field.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium {
namespace {

VaultError nothing_restored(const std::string& why) {
    return VaultError::other(fmt::format("Importación fallida, no se ha añadido ninguna entrada: {}", why));
}

// The plain content of a stored entry; none when one of its fields does not decrypt.
std::optional<BackupEntry> plain_content(FieldCipher& cipher, const Entry& stored) {
    BackupEntry plain;
    const std::tuple<const std::string*, std::string*, StoredColumn> fields[] = {
        {&stored.title, &plain.title, StoredColumn::Text},
        {&stored.username, &plain.username, StoredColumn::Text},
        {&stored.password_enc, &plain.password, StoredColumn::Text},
        {&stored.url, &plain.url, StoredColumn::Text},
        {&stored.notes, &plain.notes, StoredColumn::Text},
        {&stored.totp_secret, &plain.totp_secret, StoredColumn::Text},
        {&stored.custom_fields, &plain.custom_fields, StoredColumn::CustomFields},
        {&stored.tags, &plain.tags, StoredColumn::Text},
    };
    for (const auto& [from, to, column] : fields) {
        auto clear = read_stored_field(cipher, *from, column);
        if (!clear) return std::nullopt;
        *to = std::move(*clear);
    }
    plain.category = stored.category;
    plain.entry_type = stored.entry_type;
    return plain;
}

bool same_content(const BackupEntry& a, const BackupEntry& b) {
    return a.title == b.title && a.username == b.username && a.password == b.password && a.url == b.url &&
           a.notes == b.notes && a.category == b.category && a.entry_type == b.entry_type &&
           a.totp_secret == b.totp_secret && a.custom_fields == b.custom_fields && a.tags == b.tags;
}

// A digest of the ten content fields (each with its length, so no two contents share one): it
// finds an identical entry without keeping every plaintext of the vault in memory.
std::string content_digest(const BackupEntry& e) {
    std::string joined;
    for (const std::string* field : {&e.title, &e.username, &e.password, &e.url, &e.notes, &e.category,
                                     &e.entry_type, &e.totp_secret, &e.custom_fields, &e.tags}) {
        joined += std::to_string(field->size());
        joined += ':';
        joined += *field;
    }
    const auto digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()));
    wipe(joined);
    return std::string(digest.begin(), digest.end());
}

// The backed-up content sealed under the vault's key; none when a field does not encrypt.
std::optional<EntryColumns> sealed_columns(FieldCipher& cipher, const BackupEntry& entry) {
    EntryColumns columns;
    const std::pair<const std::string*, std::string*> fields[] = {
        {&entry.title, &columns.title},
        {&entry.username, &columns.username},
        {&entry.password, &columns.password_enc},
        {&entry.url, &columns.url},
        {&entry.notes, &columns.notes},
        {&entry.totp_secret, &columns.totp_secret},
        {&entry.custom_fields, &columns.custom_fields},
        {&entry.tags, &columns.tags},
    };
    for (const auto& [from, to] : fields) {
        auto sealed = cipher.encrypt(*from);
        if (!sealed) return std::nullopt;
        *to = std::move(*sealed);
    }
    columns.category = entry.category;
    columns.entry_type = entry.entry_type;
    return columns;
}

// A client time that does not read counts as long past.
bool is_later(std::string_view a, std::string_view b) {
    const auto first = parse_rfc3339(a);
    const auto second = parse_rfc3339(b);
    return first && (!second || *first > *second);
}

std::optional<std::int64_t> parse_id(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

class Restore {
public:
    Restore(Connection& conn, const SecretKey& key, std::vector<Entry> local)
        : conn_(conn), cipher_(key), local_(std::move(local)) {
        for (std::size_t i = 0; i < local_.size(); ++i) {
            by_id_[local_[i].id] = i;
            if (local_[i].cloud_id && !local_[i].cloud_id->empty()) by_cloud_id_[*local_[i].cloud_id] = i;
        }
    }

    // Whether the vault's entries changed for this backed-up entry.
    DbResult<bool> restore(const BackupEntry& entry) {
        const Entry* match = entry.identity ? find(*entry.identity) : nullptr;
        if (match == nullptr) return add(entry);
        return merge(*match, entry);
    }

private:
    const Entry* find(const BackupIdentity& identity) const {
        if (!identity.cloud_id.empty()) {
            if (auto it = by_cloud_id_.find(identity.cloud_id); it != by_cloud_id_.end()) return &local_[it->second];
        }
        // A local id means something only in the file that gave it: the creation time tells that
        // file's entry from another file's entry of the same number.
        const auto id = parse_id(identity.id);
        if (!id || identity.created_at.empty()) return nullptr;
        const auto it = by_id_.find(*id);
        if (it == by_id_.end()) return nullptr;
        const Entry& candidate = local_[it->second];
        const bool other_cloud_entry = candidate.cloud_id && !candidate.cloud_id->empty() &&
                                       *candidate.cloud_id != identity.cloud_id;
        if (candidate.created_at != identity.created_at || other_cloud_entry) return nullptr;
        return &candidate;
    }

    // The vault's entry with exactly this content, or null: a backed-up entry without an identity
    // that matches (a backup older than identities, an entry backed up before its first sync)
    // is not added a second time beside its twin.
    Entry* twin_of(const BackupEntry& entry) {
        if (!digests_) {
            digests_.emplace();
            for (std::size_t i = 0; i < local_.size(); ++i) {
                auto plain = plain_content(cipher_, local_[i]);
                if (!plain) continue;
                digests_->emplace(content_digest(*plain), i);
                wipe(plain->password);
            }
        }
        const auto it = digests_->find(content_digest(entry));
        return it == digests_->end() ? nullptr : &local_[it->second];
    }

    // Not in the vault (purged since, or never here): added as a change of this moment, so that it
    // also comes back on the account's other devices, under its own cloud id when it had one.
    DbResult<bool> add(const BackupEntry& entry) {
        if (Entry* twin = twin_of(entry)) {
            if (!twin->is_deleted) return false;
            if (auto r = statements::restore_entry(conn_, twin->id); !r) return std::unexpected(r.error());
            twin->is_deleted = false;
            return true;
        }
        auto columns = sealed_columns(cipher_, entry);
        if (!columns) return false;
        auto id = statements::insert_entry(conn_, *columns);
        if (!id) return std::unexpected(id.error());
        Entry added;
        added.id = *id;
        added.title = columns->title;
        added.username = columns->username;
        added.password_enc = columns->password_enc;
        added.url = columns->url;
        added.notes = columns->notes;
        added.category = columns->category;
        added.entry_type = columns->entry_type;
        added.totp_secret = columns->totp_secret;
        added.custom_fields = columns->custom_fields;
        added.tags = columns->tags;
        if (entry.identity && !entry.identity->cloud_id.empty()) {
            const std::string& cloud_id = entry.identity->cloud_id;
            if (auto r = statements::set_restored_cloud_id(conn_, *id, cloud_id); !r) return std::unexpected(r.error());
            // A purge waiting to reach the account would delete the copy just brought back.
            if (auto r = forget_purged_cloud_id(conn_, cloud_id); !r) return std::unexpected(r.error());
            added.cloud_id = cloud_id;
            by_cloud_id_[cloud_id] = local_.size();
        }
        // A twin later in the same backup is the same entry: not added twice.
        if (digests_) digests_->emplace(content_digest(entry), local_.size());
        local_.push_back(std::move(added));
        return true;
    }

    DbResult<bool> merge(const Entry& stored, const BackupEntry& entry) {
        auto current = plain_content(cipher_, stored);
        if (!current) return false;  // sealed under another key: not ours to overwrite
        const bool backup_later = is_later(entry.identity->client_updated_at, stored.client_updated_at);
        bool changed = false;
        if (backup_later && !same_content(*current, entry)) {
            auto columns = sealed_columns(cipher_, entry);
            if (!columns) return false;
            if (auto r = statements::write_restored_version(conn_, stored.id, *columns, entry.identity->client_updated_at);
                !r) {
                return std::unexpected(r.error());
            }
            if (auto r = keep_in_history(stored.id, current->password, entry.password); !r) {
                return std::unexpected(r.error());
            }
            changed = true;
        } else if (!backup_later) {
            if (auto r = keep_in_history(stored.id, entry.password, current->password); !r) {
                return std::unexpected(r.error());
            }
        }
        if (stored.is_deleted) {
            // Back from the trash as a change of this moment, so the undeletion reaches the account.
            if (auto r = statements::restore_entry(conn_, stored.id); !r) return std::unexpected(r.error());
            changed = true;
        }
        wipe(current->password);
        return changed;
    }

    // Puts `password` into the entry's history unless it is empty, is `kept` (the password the
    // entry now holds) or is already there.
    DbResult<void> keep_in_history(std::int64_t entry_id, const std::string& password, std::string_view kept = {}) {
        if (password.empty() || password == kept) return {};
        auto rows = statements::select_password_history(conn_, entry_id);
        if (!rows) return std::unexpected(rows.error());
        for (const auto& row : *rows) {
            auto stored = statements::select_history_password(conn_, row.id, entry_id);
            if (!stored) continue;
            auto plain = cipher_.decrypt(*stored);
            const bool held = plain && *plain == password;
            if (plain) wipe(*plain);
            if (held) return {};
        }
        auto sealed = cipher_.encrypt(password);
        if (!sealed) return {};
        return statements::add_password_history(conn_, entry_id, *sealed);
    }

    Connection& conn_;
    FieldCipher cipher_;
    std::vector<Entry> local_;
    std::unordered_map<std::int64_t, std::size_t> by_id_;
    std::unordered_map<std::string, std::size_t> by_cloud_id_;
    std::optional<std::unordered_map<std::string, std::size_t>> digests_;  // made on first need
};

}  // namespace

VaultResult<std::uint64_t> restore_backup_entries(Vault& vault, const std::vector<BackupEntry>& entries) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(key.error());
    if (entries.empty()) return 0;
    Connection& conn = vault.connection();
    auto transaction = WriteTransaction::begin(conn);
    if (!transaction) return std::unexpected(nothing_restored(VaultError::from_db_error(transaction.error()).text()));
    auto local = statements::select_all_entries_strict(conn);
    if (!local) return std::unexpected(nothing_restored(VaultError::from_db_error(local.error()).text()));

    Restore restore(conn, *key, std::move(*local));
    std::uint64_t changed = 0;
    for (const auto& entry : entries) {
        auto step = restore.restore(entry);
        if (!step) return std::unexpected(nothing_restored(VaultError::from_db_error(step.error()).text()));
        changed += *step ? 1 : 0;
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(nothing_restored(VaultError::from_db_error(committed.error()).text()));
    }
    return changed;
}

}  // namespace tolvarium
