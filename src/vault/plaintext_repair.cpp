// Vault::encrypt_plaintext_fields: the one-time encryption of entry fields still stored in clear.
#include "support/base64.hpp"
#include "support/logging.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/settings.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

namespace {

// Recorded in the file once no entry holds a plain field, so that later unlocks read no entry.
// A file without it (one written by a version that did not record it) is scanned once more.
constexpr std::string_view kPlaintextDoneSetting = "plaintext_fields_encrypted";
constexpr std::string_view kPlaintextDoneValue = "1";

// The shortest field ciphertext: 12 bytes of nonce and 16 of tag around at least one byte of
// text; anything shorter, or not canonical Base64, was never written by the field cipher.
constexpr std::size_t kMinCiphertextBytes = 28;

bool looks_like_ciphertext(std::string_view field) {
    if (!is_canonical_base64(field)) return false;
    auto bytes = base64_decode(field);
    return bytes && bytes->size() >= kMinCiphertextBytes;
}

struct Repair {
    std::int64_t id;
    std::string title, username, url, notes, custom_fields, tags;
};

// What one stored field is, judged on its own: no single field may speak for the entry (an old
// entry whose title happens to be Base64 would otherwise keep its url and notes in clear).
enum class FieldKind {
    Empty,       // nothing to seal
    Sealed,      // decrypts under the vault's key
    Plain,       // cannot be a field ciphertext: text stored in clear
    Unreadable,  // has the form of a ciphertext but does not open under the vault's key
};

FieldKind judge(const std::string& field, FieldCipher& cipher) {
    if (field.empty()) return FieldKind::Empty;
    if (cipher.decrypt(field)) return FieldKind::Sealed;
    return looks_like_ciphertext(field) ? FieldKind::Unreadable : FieldKind::Plain;
}

// The entries that still hold plain fields, with those fields encrypted. Within an entry that
// holds any plain field, a field that merely looks like ciphertext (a Base64 API key in a note)
// is plain text too: the entry was written in clear. An entry whose unreadable fields stand with
// no plain one was sealed under another key (a change made on another device): not ours to touch.
VaultResult<std::vector<Repair>> plan_repairs(Connection& conn, const SecretKey& key) {
    auto entries = statements::select_all_entries_strict(conn);
    if (!entries) return std::unexpected(VaultError::from_db_error(entries.error()));
    FieldCipher cipher(key);
    std::vector<Repair> repairs;
    for (auto& entry : *entries) {
        Repair repair{entry.id,
                      std::move(entry.title),
                      std::move(entry.username),
                      std::move(entry.url),
                      std::move(entry.notes),
                      std::move(entry.custom_fields),
                      std::move(entry.tags)};
        std::string* const fields[] = {&repair.title, &repair.username,      &repair.url,
                                       &repair.notes, &repair.custom_fields, &repair.tags};
        FieldKind kinds[std::size(fields)];
        bool any_plain = false;
        bool any_unreadable = false;
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            kinds[i] = judge(*fields[i], cipher);
            any_plain = any_plain || kinds[i] == FieldKind::Plain;
            any_unreadable = any_unreadable || kinds[i] == FieldKind::Unreadable;
        }
        if (!any_plain) {
            if (any_unreadable) {
                module_logger("vault")->info("entry {} is encrypted under another key; left as stored", entry.id);
            }
            continue;
        }
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (kinds[i] != FieldKind::Plain && kinds[i] != FieldKind::Unreadable) continue;
            auto sealed = cipher.encrypt(*fields[i]);
            if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
            *fields[i] = std::move(*sealed);
        }
        repairs.push_back(std::move(repair));
    }
    return repairs;
}

}  // namespace

VaultResult<void> Vault::encrypt_plaintext_fields() {
    if (!key_) return std::unexpected(VaultError::locked());
    // Nothing is written in clear any more, so once the file is clean it stays clean: the
    // unlock then costs the derivation and this one read, whatever the size of the vault.
    if (read_setting(conn_, kPlaintextDoneSetting) == kPlaintextDoneValue) return {};
    // The usual case: everything is encrypted, and no write lock is taken.
    auto first_look = plan_repairs(conn_, *key_);
    if (!first_look) return std::unexpected(first_look.error());
    if (first_look->empty()) {
        // Only spares the next unlock a scan: not recorded, it scans again.
        if (auto marked = write_setting(conn_, kPlaintextDoneSetting, kPlaintextDoneValue); !marked) {
            module_logger("vault")->warn("could not record that no field is stored in clear: {}", marked.error().text());
        }
        return {};
    }

    if (auto r = conn_.execute_batch("BEGIN IMMEDIATE"); !r) return std::unexpected(VaultError::from_db_error(r.error()));
    // Planned again under the write lock: the sync connection may have rewritten a row since the
    // first look, and writing the stale plan would put old content over the new.
    auto repairs = plan_repairs(conn_, *key_);
    if (!repairs) {
        (void)conn_.execute_batch("ROLLBACK");
        return std::unexpected(repairs.error());
    }
    for (const auto& r : *repairs) {
        if (auto w = statements::update_encrypted_fields(conn_, r.id, r.title, r.username, r.url, r.notes, r.custom_fields, r.tags);
            !w) {
            (void)conn_.execute_batch("ROLLBACK");
            return std::unexpected(VaultError::from_db_error(w.error()));
        }
    }
    if (auto marked = write_setting(conn_, kPlaintextDoneSetting, kPlaintextDoneValue); !marked) {
        (void)conn_.execute_batch("ROLLBACK");
        return std::unexpected(VaultError::from_db_error(marked.error()));
    }
    if (auto c = conn_.execute_batch("COMMIT"); !c) return std::unexpected(rollback_with_error(conn_, c.error()));
    return {};
}

}  // namespace tolvarium
