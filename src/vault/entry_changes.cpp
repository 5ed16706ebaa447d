// The entry operations that write: add, update, categories, trash, sync status.
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

namespace {

// Encrypts `plain` into `out`; false (with the cipher's text in `error`) on failure.
bool encrypt_into(FieldCipher& cipher, std::string_view plain, std::string& out, std::string& error) {
    auto sealed = cipher.encrypt(plain);
    if (!sealed) {
        error = sealed.error();
        return false;
    }
    out = std::move(*sealed);
    return true;
}

// The encrypted content of `input`, totp_secret left empty (each caller decides it).
VaultResult<EntryColumns> encrypt_content(const EntryInput& input, FieldCipher& cipher) {
    EntryColumns c;
    std::string error;
    if (!encrypt_into(cipher, input.title, c.title, error) || !encrypt_into(cipher, input.username, c.username, error) ||
        !encrypt_into(cipher, input.password, c.password_enc, error) || !encrypt_into(cipher, input.url, c.url, error) ||
        !encrypt_into(cipher, input.notes, c.notes, error)) {
        return std::unexpected(VaultError::crypto(error));
    }
    c.category = input.category;
    c.entry_type = input.entry_type;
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

}  // namespace

VaultResult<std::int64_t> Vault::add_entry(const EntryInput& input) {
    if (!key) return std::unexpected(VaultError::locked());
    FieldCipher cipher(*key);
    // Encryption order: title, username, password, url, notes, totp_secret, custom_fields, tags.
    auto columns = encrypt_content(input, cipher);
    if (!columns) return std::unexpected(columns.error());
    std::string error;
    if (!encrypt_into(cipher, input.totp_secret, columns->totp_secret, error)) {
        return std::unexpected(VaultError::crypto(error));
    }
    if (auto r = encrypt_list_fields(input, cipher, *columns); !r) return std::unexpected(r.error());
    auto id = insert_entry(conn, *columns);
    if (!id) return std::unexpected(VaultError::from_db_error(id.error()));
    return *id;
}

VaultResult<void> Vault::update_entry(std::int64_t entry_id, const EntryInput& input) {
    if (!key) return std::unexpected(VaultError::locked());

    // Archive what the entry holds before it is overwritten; losing the archive must not block
    // the edit itself.
    if (input.entry_type == "password" && !input.password.empty()) {
        if (auto stored = select_password_enc(conn, entry_id); stored && !stored->empty()) {
            (void)add_password_history(conn, entry_id, *stored);
        }
    }

    FieldCipher cipher(*key);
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
        auto stored = select_totp_secret(conn, entry_id);
        if (!stored) {
            if (is_no_rows(stored.error())) return {};  // no such entry: nothing to change
            return std::unexpected(VaultError::from_db_error(stored.error()));
        }
        columns->totp_secret = std::move(*stored);
    }

    if (auto r = update_entry_row(conn, entry_id, *columns); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    return {};
}

VaultResult<std::uint64_t> Vault::rename_category(std::string_view old_name, std::string_view new_name) {
    if (!key) return std::unexpected(VaultError::locked());
    auto changed = update_category_name(conn, old_name, new_name);
    if (!changed) return std::unexpected(VaultError::from_db_error(changed.error()));
    return *changed;
}

VaultResult<std::uint64_t> Vault::delete_category(std::string_view name) {
    if (!key) return std::unexpected(VaultError::locked());
    auto moved = reassign_category_to_general(conn, name);
    if (!moved) return std::unexpected(VaultError::from_db_error(moved.error()));
    return *moved;
}

VaultResult<std::uint64_t> Vault::empty_trash() {
    if (!key) return std::unexpected(VaultError::locked());
    auto deleted = delete_trashed_entries(conn);
    if (!deleted) return std::unexpected(VaultError::from_db_error(deleted.error()));
    return *deleted;
}

void Vault::set_sync_status(SyncStatus status) { sync_status = std::move(status); }

}  // namespace tolvarium
