#pragma once
// An entry that does not open under the vault's key: written under another key that this
// device does not hold (an older key of the account that was never brought forward, another
// account's), or damaged. Such an entry is shown for what it is, never as its ciphertext: a list
// marks it `unreadable`, keeps its id, category, type, flags and times, and gives empty texts in
// place of its sealed fields. Its stored row is left exactly as it is, so that it opens again
// once its key is at hand.
//
// Every field of a row is sealed together under one key, so the row is judged by its first
// sealed field in the order title, username, url, notes, custom_fields, tags, password_enc,
// totp_secret (the empty text and the clear "[]" of custom_fields are not sealed): one
// decryption per row. A row with no sealed field at all opens.

#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {

// Whether `stored` (an entry as its row holds it, nothing decrypted) opens under `cipher`'s key.
bool entry_opens_under(const Entry& stored, FieldCipher& cipher);

// Marks `entry` unreadable and empties the texts that would have held its sealed fields.
template <typename Row>
void mark_unreadable(Row& entry) {
    entry.unreadable = true;
    entry.title = {};
    entry.username = {};
    entry.url = {};
    entry.notes = {};
    entry.tags = {};
    entry.custom_fields = kNoCustomFields;
}

}  // namespace tolvarium
