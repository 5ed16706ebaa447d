// The life of the vault key: local set-up, installing an account's key, master-password changes
// (re-encrypting everything in one transaction) and reset.

#include <fmt/format.h>

#include "support/base64.hpp"
#include "support/rfc3339.hpp"
#include "support/crypto/secure_random.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_adoption.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/stored_field.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"
#include "vault/vault_statements.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {

namespace {

using Salt = std::array<std::uint8_t, 16>;

Salt random_salt() {
    Salt salt;
    fill_random(salt);
    return salt;
}

VaultResult<std::string> make_verifier(const SecretKey& key) {
    auto verifier = encrypt_field(kVerifierPlaintext, key);
    if (!verifier) return std::unexpected(VaultError::crypto(verifier.error()));
    return std::move(*verifier);
}

// The old password is right when the stored verifier decrypts to the verifier text under its key.
// An absent or empty verifier proves nothing here; a verifier that cannot be read is a database
// failure, never a wrong password.
VaultResult<void> check_old_key(Connection& conn, const SecretKey& old_key) {
    auto stored = read_single_text(conn, "SELECT value FROM settings WHERE key=?1", {std::string_view("verifier")});
    if (!stored && !is_no_rows(stored.error())) return std::unexpected(VaultError::from_db_error(stored.error()));
    const std::string verifier = stored ? std::move(*stored) : std::string();
    if (verifier.empty()) return std::unexpected(VaultError::wrong_password());
    auto plain = decrypt_field(verifier, old_key);
    if (!plain || *plain != kVerifierPlaintext) return std::unexpected(VaultError::wrong_password());
    return {};
}

// Old field text to new field text; the values kept in clear on purpose (stored_field.hpp) are
// taken as what they are, so the empty text stays empty and a clear "[]" is sealed. A field that
// does not decrypt names its entry: the user must be able to find the one that blocks the change.
VaultResult<void> move_field(std::string& field, FieldCipher& from, FieldCipher& to, std::string_view owner,
                             StoredColumn column = StoredColumn::Text) {
    if (field.empty()) return {};
    auto plain = read_stored_field(from, field, column);
    if (!plain) {
        return std::unexpected(
            VaultError::crypto(fmt::format("{} no se puede descifrar: {}", owner, plain.error())));
    }
    auto sealed = to.encrypt(*plain);
    wipe(*plain);
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    field = std::move(*sealed);
    return {};
}

// An account's change keeps every entry's client time: the content did not change, and a stamp of
// this moment would make this device's versions win over edits that other devices made earlier
// and have not yet brought under the new key. The times are set aside before reencrypt_all (which
// stamps them) and put back after it, inside the same transaction.
constexpr const char* kSetClientTimesAside =
    "CREATE TEMP TABLE kept_client_times AS SELECT id, client_updated_at FROM entries";
constexpr const char* kPutClientTimesBack =
    "UPDATE entries SET client_updated_at = (SELECT k.client_updated_at FROM kept_client_times k "
    "WHERE k.id = entries.id); DROP TABLE kept_client_times";

// BEGIN IMMEDIATE, reencrypt_all, then for an account's change its journal step (times kept),
// COMMIT; any failure rolls everything back.
VaultResult<void> reencrypt_in_transaction(Vault& vault, const SecretKey& old_key, const SecretKey& new_key,
                                           const std::optional<Salt>& new_salt, std::string_view new_verifier,
                                           const KeyChangeJournalStep& journal = {}) {
    Connection& conn = vault.connection();
    if (auto r = conn.execute_batch("BEGIN IMMEDIATE"); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    const auto fail = [&](VaultError error) -> VaultResult<void> {
        (void)conn.execute_batch("ROLLBACK");
        (void)conn.execute_batch("DROP TABLE IF EXISTS temp.kept_client_times");
        return std::unexpected(std::move(error));
    };
    if (journal) {
        if (auto r = conn.execute_batch(kSetClientTimesAside); !r) return fail(VaultError::from_db_error(r.error()));
    }
    if (auto r = vault.reencrypt_all(old_key, new_key, new_salt, new_verifier); !r) return fail(r.error());
    if (journal) {
        if (auto r = conn.execute_batch(kPutClientTimesBack); !r) return fail(VaultError::from_db_error(r.error()));
        if (auto r = journal(conn); !r) return fail(VaultError::from_db_error(r.error()));
    }
    if (auto r = vault.connection().execute_batch("COMMIT"); !r) return std::unexpected(rollback_with_error(vault.connection(), r.error()));
    return {};
}

}  // namespace

VaultResult<void> Vault::init(std::string_view master_password) {
    if (get_setting("salt") && get_setting("verifier")) return std::unexpected(VaultError::already_initialized());
    const Salt salt = random_salt();
    const SecretKey derived = derive_key_from_salt(master_password, salt);
    auto verifier = make_verifier(derived);
    if (!verifier) return std::unexpected(verifier.error());
    if (auto r = set_setting("salt", base64_encode(salt)); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    if (auto r = set_setting("verifier", *verifier); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    install_key(derived);
    return {};
}

VaultResult<void> Vault::setup_with_key(SecretKey given_key, CloudSession given_session) {
    // given_key wipes itself when this function returns, whatever the outcome.
    auto verifier = make_verifier(given_key);
    if (!verifier) return std::unexpected(verifier.error());
    if (!is_initialized()) {
        if (auto r = set_setting("salt", base64_encode(random_salt())); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
    }
    if (auto r = set_setting("verifier", *verifier); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    install_key(given_key);
    session_ = std::move(given_session);
    return encrypt_plaintext_fields();
}

VaultResult<void> Vault::reencrypt_all(const SecretKey& old_key, const SecretKey& new_key,
                                       const std::optional<std::array<std::uint8_t, 16>>& new_salt,
                                       std::string_view new_verifier) {
    FieldCipher from(old_key);
    FieldCipher to(new_key);
    // One client time for every entry of the change, in the form the sync compares.
    const std::string now = now_rfc3339();

    auto entries = statements::select_entry_secrets_strict(conn_);
    if (!entries) return std::unexpected(VaultError::from_db_error(entries.error()));
    for (auto& secrets : *entries) {
        const std::string owner = fmt::format("la entrada con id {}", secrets.id);
        for (std::string* field : {&secrets.title, &secrets.username, &secrets.password_enc, &secrets.url,
                                   &secrets.notes, &secrets.tags, &secrets.totp_secret}) {
            if (auto r = move_field(*field, from, to, owner); !r) return r;
        }
        if (auto r = move_field(secrets.custom_fields, from, to, owner, StoredColumn::CustomFields); !r) return r;
        if (auto r = statements::update_reencrypted_entry(conn_, secrets, now); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
    }

    auto history = statements::select_history_passwords_strict(conn_);
    if (!history) return std::unexpected(VaultError::from_db_error(history.error()));
    for (auto& row : *history) {
        if (row.password_enc.empty()) continue;
        if (auto r = move_field(row.password_enc, from, to, fmt::format("la contraseña anterior con id {}", row.id)); !r) return r;
        if (auto r = statements::update_history_password(conn_, row.id, row.password_enc); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
    }

    if (new_salt) {
        if (auto r = set_setting("salt", base64_encode(*new_salt)); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
    }
    if (auto r = set_setting("verifier", new_verifier); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    return {};
}

VaultResult<void> Vault::change_master_password(std::string_view old_password, std::string_view new_password) {
    if (session_) return std::unexpected(VaultError::other("Modo cloud: usa change_master_password_cloud."));
    auto salt_text = get_setting("salt");
    if (!salt_text) return std::unexpected(VaultError::other("Vault no inicializado"));
    auto salt = base64_decode(*salt_text);
    if (!salt) return std::unexpected(VaultError::crypto(salt.error()));

    const SecretKey old_key = derive_key_from_salt(old_password, *salt);
    if (auto r = check_old_key(conn_, old_key); !r) return r;

    const Salt new_salt = random_salt();
    const SecretKey new_key = derive_key_from_salt(new_password, new_salt);
    auto verifier = make_verifier(new_key);
    if (!verifier) return std::unexpected(verifier.error());

    if (auto r = reencrypt_in_transaction(*this, old_key, new_key, new_salt, *verifier); !r) return r;
    install_key(new_key);
    return {};
}

VaultResult<void> Vault::change_master_password_cloud(std::string_view old_password, std::string_view new_password,
                                                     const KeyChangeJournalStep& journal) {
    if (!session_) return std::unexpected(VaultError::other("No hay sesión cloud activa"));
    const std::string salt_text = session_->enc_salt;

    auto old_key = derive_vault_key(old_password, salt_text);
    if (!old_key) return std::unexpected(VaultError::crypto(old_key.error().text()));
    if (auto r = check_old_key(conn_, *old_key); !r) return r;

    auto new_key = derive_vault_key(new_password, salt_text);
    if (!new_key) return std::unexpected(VaultError::crypto(new_key.error().text()));
    auto verifier = make_verifier(*new_key);
    if (!verifier) return std::unexpected(verifier.error());

    // The account's password and remote rows follow only after this commit: the journal written
    // with the re-encryption lets them be finished after any interruption.
    if (auto r = reencrypt_in_transaction(*this, *old_key, *new_key, std::nullopt, *verifier, journal);
        !r) {
        return r;
    }
    install_key(*new_key);
    return {};
}

VaultResult<void> adopt_new_account_key(Vault& vault, const SecretKey& new_key, const KeyChangeJournalStep& journal) {
    auto old_key = vault.require_key();
    if (!old_key) return std::unexpected(old_key.error());
    if (auto r = check_old_key(vault.connection(), *old_key); !r) return r;
    auto verifier = make_verifier(new_key);
    if (!verifier) return std::unexpected(verifier.error());
    if (auto r = reencrypt_in_transaction(vault, *old_key, new_key, std::nullopt, *verifier, journal);
        !r) {
        return r;
    }
    vault.install_key(new_key);
    return {};
}

VaultResult<void> Vault::reset() {
    // The history goes too: its rows would stay under a key nobody can derive any more, and the
    // next master-password change would fail on them.
    if (auto r = conn_.execute_batch("DELETE FROM password_history; DELETE FROM entries; DELETE FROM settings;"); !r) {
        return std::unexpected(VaultError::from_db_error(r.error()));
    }
    clear_key();
    session_.reset();
    return {};
}

}  // namespace tolvarium
