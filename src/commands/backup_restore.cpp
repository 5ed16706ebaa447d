#include "commands/backup_restore.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "commands/backup_entry_content.hpp"
#include "support/crypto/wipe.hpp"
#include "support/rfc3339.hpp"
#include "vault/field_cipher.hpp"
#include "vault/restore_statements.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium {
namespace {

VaultError nothing_restored(const std::string& why) {
    return VaultError::other(fmt::format("Importación fallida, no se ha añadido ninguna entrada: {}", why));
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

// What restoring one backed-up entry did to the vault.
enum class Outcome { Changed, AlreadyPresent, NotRestored };

class BackupRestore {
public:
    BackupRestore(Connection& conn, const SecretKey& key, std::vector<Entry> local)
        : conn_(conn), cipher_(key), local_(std::move(local)), claimed_(local_.size(), false) {
        for (std::size_t i = 0; i < local_.size(); ++i) {
            by_id_[local_[i].id] = i;
            if (local_[i].cloud_id && !local_[i].cloud_id->empty()) by_cloud_id_[*local_[i].cloud_id] = i;
        }
    }

    // The vault's entry of each backed-up entry's identity, found before anything is taken by
    // content, so that an entry matched by its identity is never taken as another one's twin.
    void match_identities(const std::vector<BackupEntry>& entries) {
        matches_.assign(entries.size(), kNoMatch);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].identity) continue;
            const auto match = find(*entries[i].identity);
            if (!match) continue;  // the same entry written twice is matched twice
            matches_[i] = *match;
            claimed_[*match] = true;
        }
    }

    // The `index`th backed-up entry, after match_identities.
    DbResult<Outcome> restore(std::size_t index, const BackupEntry& entry) {
        if (matches_[index] == kNoMatch) return add(entry);
        return merge(local_[matches_[index]], entry);
    }

private:
    static constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

    std::optional<std::size_t> find(const BackupIdentity& identity) const {
        if (!identity.cloud_id.empty()) {
            if (auto it = by_cloud_id_.find(identity.cloud_id); it != by_cloud_id_.end()) return it->second;
        }
        // A local id means something only in the file that gave it: the creation time tells that
        // file's entry from another file's entry of the same number.
        const auto id = parse_id(identity.id);
        if (!id || identity.created_at.empty()) return std::nullopt;
        const auto it = by_id_.find(*id);
        if (it == by_id_.end()) return std::nullopt;
        const Entry& candidate = local_[it->second];
        const bool other_cloud_entry = candidate.cloud_id && !candidate.cloud_id->empty() &&
                                       *candidate.cloud_id != identity.cloud_id;
        if (candidate.created_at != identity.created_at || other_cloud_entry) return std::nullopt;
        return it->second;
    }

    // An entry of the vault with exactly this content that no other backed-up entry has taken,
    // claimed for this one; or, for a backed-up entry without an identity, one added earlier by
    // this restore or taken for another entry without an identity (the same entry written twice). Two
    // backed-up entries with identities of their own are two entries, whatever their content.
    std::optional<std::size_t> claim_twin(const BackupEntry& entry) {
        if (!digests_) {
            digests_.emplace();
            for (std::size_t i = 0; i < local_.size(); ++i) {
                if (claimed_[i]) continue;
                auto plain = plain_content(cipher_, local_[i]);
                if (!plain) continue;
                digests_->emplace(content_digest(*plain), i);
                wipe(plain->password);
            }
        }
        const std::string digest = content_digest(entry);
        if (!entry.identity) {
            if (auto it = taken_without_identity_.find(digest); it != taken_without_identity_.end()) return it->second;
        }
        auto [first, last] = digests_->equal_range(digest);
        for (auto it = first; it != last; ++it) {
            if (claimed_[it->second]) continue;
            claimed_[it->second] = true;
            if (!entry.identity) taken_without_identity_.emplace(digest, it->second);
            return it->second;
        }
        return std::nullopt;
    }

    // Not in the vault (purged since, or never here): added as a change of this moment, so that it
    // also comes back on the account's other devices, under its own cloud id when it had one.
    DbResult<Outcome> add(const BackupEntry& entry) {
        if (auto twin_index = claim_twin(entry)) {
            Entry& twin = local_[*twin_index];
            if (!twin.is_deleted) return Outcome::AlreadyPresent;
            if (auto r = statements::restore_entry(conn_, twin.id); !r) return std::unexpected(r.error());
            twin.is_deleted = false;
            return Outcome::Changed;
        }
        auto columns = sealed_columns(cipher_, entry);
        if (!columns) return Outcome::NotRestored;
        auto id = statements::insert_entry(conn_, *columns);
        if (!id) return std::unexpected(id.error());
        Entry added;
        added.id = *id;
        if (entry.identity && !entry.identity->cloud_id.empty()) {
            const std::string& cloud_id = entry.identity->cloud_id;
            if (auto r = statements::set_restored_cloud_id(conn_, *id, cloud_id); !r) return std::unexpected(r.error());
            // A purge waiting to reach the account would delete the copy just brought back.
            if (auto r = forget_purged_cloud_id(conn_, cloud_id); !r) return std::unexpected(r.error());
            added.cloud_id = cloud_id;
        }
        local_.push_back(std::move(added));
        claimed_.push_back(true);
        if (!entry.identity) taken_without_identity_.emplace(content_digest(entry), local_.size() - 1);
        return Outcome::Changed;
    }

    DbResult<Outcome> merge(const Entry& stored, const BackupEntry& entry) {
        auto current = plain_content(cipher_, stored);
        if (!current) return Outcome::NotRestored;  // sealed under another key: not ours to overwrite
        const bool backup_later = is_later(entry.identity->client_updated_at, stored.client_updated_at);
        bool changed = false;
        if (backup_later && !same_content(*current, entry)) {
            auto columns = sealed_columns(cipher_, entry);
            if (!columns) return Outcome::NotRestored;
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
        return changed ? Outcome::Changed : Outcome::AlreadyPresent;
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
    std::vector<bool> claimed_;  // taken for a backed-up entry, by identity or by content
    std::vector<std::size_t> matches_;
    // Made on first need from the entries not matched by identity.
    std::optional<std::unordered_multimap<std::string, std::size_t>> digests_;
    // The vault's entry taken for, or added for, each content of a backed-up entry without identity.
    std::unordered_map<std::string, std::size_t> taken_without_identity_;
};

}  // namespace

VaultResult<RestoreTally> restore_backup_entries(Vault& vault, const std::vector<BackupEntry>& entries) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(key.error());
    if (entries.empty()) return RestoreTally{};
    Connection& conn = vault.connection();
    auto transaction = WriteTransaction::begin(conn);
    if (!transaction) return std::unexpected(nothing_restored(VaultError::from_db_error(transaction.error()).text()));
    auto local = statements::select_all_entries_strict(conn);
    if (!local) return std::unexpected(nothing_restored(VaultError::from_db_error(local.error()).text()));

    BackupRestore restore(conn, *key, std::move(*local));
    restore.match_identities(entries);
    RestoreTally tally;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto step = restore.restore(i, entries[i]);
        if (!step) return std::unexpected(nothing_restored(VaultError::from_db_error(step.error()).text()));
        if (*step == Outcome::Changed) ++tally.changed;
        if (*step == Outcome::AlreadyPresent) ++tally.already_present;
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(nothing_restored(VaultError::from_db_error(committed.error()).text()));
    }
    return tally;
}

}  // namespace tolvarium
