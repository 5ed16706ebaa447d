#include "cloud/sync/older_key_rows.hpp"

#include <array>
#include <memory>
#include <optional>

#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/crypto/wipe.hpp"
#include "support/logging.hpp"
#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_chain.hpp"
#include "vault/key_check.hpp"

namespace tolvarium {
namespace {

// The row sealed again from `older` to the current cipher, or none when `older` does not open
// every field. The empty text and the never-encrypted "[]" of custom fields stay as they are.
std::optional<CloudEntry> reseal(const CloudEntry& row, FieldCipher& older, FieldCipher& current) {
    CloudEntry out = row;
    for (const CloudSealedField& f : kCloudSealedFields) {
        std::string& text = out.*f.remote;
        if (text.empty() || (f.remote == &CloudEntry::custom_fields_enc && text == kNoCustomFields)) continue;
        auto plain = older.decrypt(text);
        if (!plain) return std::nullopt;
        auto sealed = current.encrypt(*plain);
        wipe(*plain);
        if (!sealed) return std::nullopt;
        text = std::move(*sealed);
    }
    return out;
}

// Whether the row is to be tried with the older keys: the first field reseal would open does not
// open under the current key. That answers as the whole row's check would for every row reseal
// can bring: a field that opens under the current key opens under no other, so reseal fails for
// such a row whatever its other fields hold. A row of a pass is checked once this way instead of
// having its every field decrypted here and again when it is written.
// `plain` is the caller's buffer for the plaintext, zeroed after each use.
bool tried_with_older_keys(const CloudEntry& row, FieldCipher& current, std::string& plain) {
    for (const CloudSealedField& f : kCloudSealedFields) {
        const std::string& text = row.*f.remote;
        if (text.empty() || (f.remote == &CloudEntry::custom_fields_enc && text == kNoCustomFields)) continue;
        const bool opens = current.decrypt_into(text, plain);
        wipe(plain);
        return !opens;
    }
    // Nothing reseal would open: the row is tried when a field is left that does not open.
    return !remote_row_opens(row, current);
}

bool write_back(const BackendApi& backend, const std::string& access_token, const CloudEntry& row) {
    nlohmann::json body = nlohmann::json::object();
    for (const CloudSealedField& f : kCloudSealedFields) body[f.column] = row.*f.remote;
    auto reply = backend.patch_entry(access_token, row.id, body, false);
    return reply && reply->is_success();
}


}  // namespace

std::size_t bring_rows_forward(const BackendApi& backend, const std::string& access_token,
                               const std::string& user_id, const SecretKey& key, std::vector<CloudEntry>& rows) {
    FieldCipher current(key);
    std::vector<CloudEntry*> closed;
    std::string plain;
    for (CloudEntry& row : rows) {
        if (!row.is_deleted && tried_with_older_keys(row, current, plain)) closed.push_back(&row);
    }
    if (closed.empty()) return 0;
    const std::vector<SecretKey> keys = older_account_keys(backend, access_token, user_id, key);
    if (keys.empty()) return 0;
    std::vector<std::unique_ptr<FieldCipher>> ciphers;
    for (const SecretKey& older : keys) ciphers.push_back(std::make_unique<FieldCipher>(older));

    std::size_t brought = 0;
    for (CloudEntry* row : closed) {
        for (auto& older : ciphers) {
            auto resealed = reseal(*row, *older, current);
            if (!resealed) continue;
            if (write_back(backend, access_token, *resealed)) {
                *row = std::move(*resealed);
                ++brought;
            }
            break;
        }
    }
    if (brought > 0) module_logger("sync")->info("Sync: {} filas traídas de una clave anterior", brought);
    return brought;
}

}  // namespace tolvarium
