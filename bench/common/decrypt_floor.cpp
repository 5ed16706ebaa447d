/*
 * Runs one SQL pass over the entries not marked deleted and decrypts the selected columns in a
 * reused buffer, adding up the plaintext sizes.
 */
#include "common/decrypt_floor.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "vault/field_cipher.hpp"

namespace tolvarium::bench {

std::size_t decrypt_list_rows(LargeVault& large) {
    FieldCipher cipher(large.key());
    sqlite3* db = large.vault().connection().handle();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title, username, url, notes, custom_fields, tags FROM entries WHERE is_deleted = 0",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    std::size_t plaintext_bytes = 0;
    std::string field;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 6; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // A NULL column gives a null pointer and zero bytes, so the field becomes empty. The
            // text is fetched first because that call can convert the value and change its byte
            // count.
            field.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
            if (cipher.decrypt_in_place(field)) plaintext_bytes += field.size();
        }
    }
    sqlite3_finalize(stmt);
    return plaintext_bytes;
}

}  // namespace tolvarium::bench
