// The entry operations that write: add, update, categories, trash, sync status.
#include <vector>

#include "support/crypto/wipe.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/new_entry_inserter.hpp"
#include "vault/unreadable_entry.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

namespace {

// Encrypts `plain` into `out`, reusing its storage; false (with the cipher's text in `error`) on
// failure.
bool encrypt_into(FieldCipher& cipher, std::string_view plain, std::string& out, std::string& error) {
    auto sealed = cipher.encrypt_into(plain, out);
    if (!sealed) {
        error = std::move(sealed.error());
        return false;
    }
    return true;
}

// Seals the content of `input` into `c`, totp_secret left as it was (each caller decides it).
VaultResult<void> encrypt_content_into(const EntryInput& input, FieldCipher& cipher, EntryColumns& c) {
    std::string error;
    if (!encrypt_into(cipher, input.title, c.title, error) || !encrypt_into(cipher, input.username, c.username, error) ||
        !encrypt_into(cipher, input.password, c.password_enc, error) || !encrypt_into(cipher, input.url, c.url, error) ||
        !encrypt_into(cipher, input.notes, c.notes, error)) {
        return std::unexpected(VaultError::crypto(error));
    }
    c.category = input.category;
    c.entry_type = input.entry_type;
    return {};
}

// The encrypted content of `input`, totp_secret left empty (each caller decides it).
VaultResult<EntryColumns> encrypt_content(const EntryInput& input, FieldCipher& cipher) {
    EntryColumns c;
    if (auto r = encrypt_content_into(input, cipher, c); !r) return std::unexpected(r.error());
    return c;
}

VaultResult<void> encrypt_list_fields(const EntryInput& input, FieldCipher& cipher, EntryColumns& c) {
    std::string error;
    if (!encrypt_into(cipher, input.custom_fields, c.custom_fields, error) ||
        !encrypt_into(cipher, input.tags, c.tags, error)) {
        return std::unexpected(VaultError::crypto(error));
    }
    return {};
}

// Archives the secret the entry holds when the save replaces it by another: a login's new
// password, and a save of any kind that replaces a stored secret (a card's data, a note's text, a
// login's password left empty), so that changing an entry's kind never loses what it held. A save
// that keeps the secret as it was (a new user name, title or notes) archives nothing. A secret that
// does not decrypt counts as replaced. Losing the archive must not block the edit itself.
void archive_replaced_secret(Connection& conn, const SecretKey& key, std::int64_t entry_id, const EntryInput& input) {
    auto stored = statements::select_password_enc(conn, entry_id);
    if (!stored || stored->empty()) return;
    auto plain = FieldCipher(key).decrypt(*stored);
    const bool kept = plain && *plain == input.password;
    if (plain) wipe(*plain);
    if (kept) return;
    (void)statements::add_password_history(conn, entry_id, *stored);
}

// Every column of a new entry, sealed into `columns` (whose texts keep their storage from one
// entry to the next). Encryption order: title, username, password, url, notes, totp_secret,
// custom_fields, tags.
VaultResult<void> encrypt_new_entry_into(const EntryInput& input, FieldCipher& cipher, EntryColumns& columns) {
    if (auto r = encrypt_content_into(input, cipher, columns); !r) return r;
    std::string error;
    if (!encrypt_into(cipher, input.totp_secret, columns.totp_secret, error)) {
        return std::unexpected(VaultError::crypto(error));
    }
    return encrypt_list_fields(input, cipher, columns);
}

}  // namespace

VaultResult<std::int64_t> Vault::add_entry(const EntryInput& input) {
    if (!key_) return std::unexpected(VaultError::locked());
    FieldCipher cipher(*key_);
    EntryColumns columns;
    if (auto sealed = encrypt_new_entry_into(input, cipher, columns); !sealed) return std::unexpected(sealed.error());
    auto id = statements::insert_entry(conn_, columns);
    if (!id) return std::unexpected(VaultError::from_db_error(id.error()));
    return *id;
}

VaultResult<std::uint64_t> add_new_entries(Vault& vault, std::span<const EntryInput> inputs) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(key.error());
    FieldCipher cipher(*key);
    auto inserter = NewEntryInserter::prepare(vault.connection());
    if (!inserter) return std::unexpected(VaultError::from_db_error(inserter.error()));
    // The entries are sealed a group at a time into the same texts, and each group goes in as one
    // statement: nothing is allocated per entry once the texts have grown to their size.
    std::vector<EntryColumns> group(NewEntryInserter::kRowsPerStatement);
    std::uint64_t added = 0;
    while (!inputs.empty()) {
        std::size_t sealed = 0;
        std::size_t taken = 0;
        for (; taken < inputs.size() && sealed < group.size(); ++taken) {
            if (encrypt_new_entry_into(inputs[taken], cipher, group[sealed])) ++sealed;
        }
        if (auto r = inserter->insert_all(std::span(group).first(sealed)); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
        added += sealed;
        inputs = inputs.subspan(taken);
    }
    return added;
}

VaultResult<void> Vault::update_entry(std::int64_t entry_id, const EntryInput& input) {
    if (!key_) return std::unexpected(VaultError::locked());
    FieldCipher cipher(*key_);

    // A row this key does not open holds another key's ciphertext: saving over it would lose
    // that for good (unreadable_entry.hpp), so it is refused and the row stays as stored.
    auto stored_row = statements::select_stored_entry(conn_, entry_id);
    if (!stored_row) return std::unexpected(VaultError::from_db_error(stored_row.error()));
    if (!*stored_row) return {};  // no such entry: nothing to change
    if (!entry_opens_under(**stored_row, cipher)) return std::unexpected(VaultError::other(kUnreadableEntryUnchanged));

    archive_replaced_secret(conn_, *key_, entry_id, input);

    auto columns = encrypt_content(input, cipher);
    if (!columns) return std::unexpected(columns.error());
    if (auto r = encrypt_list_fields(input, cipher, *columns); !r) return std::unexpected(r.error());

    if (!input.totp_secret.empty()) {
        std::string error;
        if (!encrypt_into(cipher, input.totp_secret, columns->totp_secret, error)) {
            return std::unexpected(VaultError::crypto(error));
        }
    } else {
        // An empty input keeps the stored secret. A read that fails must fail the update:
        // writing an empty secret in its place would erase it.
        auto stored = statements::select_totp_secret(conn_, entry_id);
        if (!stored) {
            if (is_no_rows(stored.error())) return {};  // no such entry: nothing to change
            return std::unexpected(VaultError::from_db_error(stored.error()));
        }
        columns->totp_secret = std::move(*stored);
    }

    if (auto r = statements::update_entry_row(conn_, entry_id, *columns); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    return {};
}

namespace {

// The lock check and the statement of a single-entry change: without a key nothing is touched.
template <typename Statement>
VaultResult<void> change_one_entry(bool locked, Statement statement) {
    if (locked) return std::unexpected(VaultError::locked());
    if (auto done = statement(); !done) return std::unexpected(VaultError::from_db_error(done.error()));
    return {};
}

}  // namespace

VaultResult<void> Vault::delete_entry(std::int64_t entry_id) {
    return change_one_entry(is_locked(), [&] { return statements::soft_delete_entry(conn_, entry_id); });
}

VaultResult<void> Vault::restore_entry(std::int64_t entry_id) {
    return change_one_entry(is_locked(), [&] { return statements::restore_entry(conn_, entry_id); });
}

VaultResult<void> Vault::purge_entry(std::int64_t entry_id) {
    return change_one_entry(is_locked(), [&] { return statements::purge_entry(conn_, entry_id); });
}

VaultResult<void> Vault::move_entry_category(std::int64_t entry_id, std::string_view category) {
    return change_one_entry(is_locked(), [&] { return statements::move_entry_category(conn_, entry_id, category); });
}

VaultResult<void> Vault::toggle_favorite(std::int64_t entry_id) {
    return change_one_entry(is_locked(), [&] { return statements::toggle_favorite(conn_, entry_id); });
}

VaultResult<void> Vault::mark_entry_used(std::int64_t entry_id) {
    return change_one_entry(is_locked(), [&] { return statements::mark_entry_used(conn_, entry_id); });
}

VaultResult<std::uint64_t> Vault::rename_category(std::string_view old_name, std::string_view new_name) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto changed = statements::update_category_name(conn_, old_name, new_name);
    if (!changed) return std::unexpected(VaultError::from_db_error(changed.error()));
    return *changed;
}

VaultResult<std::uint64_t> Vault::delete_category(std::string_view name) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto moved = statements::reassign_category_to_general(conn_, name);
    if (!moved) return std::unexpected(VaultError::from_db_error(moved.error()));
    return *moved;
}

VaultResult<std::uint64_t> Vault::empty_trash() {
    if (!key_) return std::unexpected(VaultError::locked());
    auto deleted = statements::delete_trashed_entries(conn_);
    if (!deleted) return std::unexpected(VaultError::from_db_error(deleted.error()));
    return *deleted;
}

void Vault::set_sync_status(SyncStatus status) { sync_status_ = std::move(status); }

}  // namespace tolvarium
