#pragma once
// An entry that does not open under the vault's key: written under another key that this
// device does not hold (an older key of the account that was never brought forward, another
// account's). Such an entry is shown for what it is, never as its ciphertext: a list marks it
// `unreadable`, keeps its id, category, type, flags and times, and gives empty texts in place of
// its sealed fields. Its stored row is left exactly as it is, so that it opens again once its key
// is at hand.
//
// A field is sealed when it has the shape of field ciphertext (canonical Base64 long enough for
// a nonce and a tag); the empty text, the clear "[]" of custom_fields and a text kept in clear
// from before fields were encrypted are not. An entry is unreadable when it has sealed fields and
// none of them opens: every field of a row is sealed together under one key, so a readable row
// is known from its first sealed field (one decryption), and a row with one damaged field among
// fields that open is readable, that field kept as stored.

#include <string_view>

#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {

// What a save over such an entry answers: it is refused, nothing written.
inline constexpr const char* kUnreadableEntryUnchanged = "La entrada está cifrada con otra clave: no se puede modificar";

// Whether `stored` has the shape of a field the cipher wrote (see above).
bool looks_sealed(std::string_view stored);

// Whether one stored field decrypts under `cipher`'s key; the plaintext is not kept.
bool field_opens(FieldCipher& cipher, std::string_view stored);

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
