#include "vault/entry_rows.hpp"

#include <fmt/format.h>

#include "vault/field_cipher.hpp"
#include "vault/row_reading.hpp"

namespace tolvarium {

namespace {

DbError missing_column(std::string_view name) {
    return DbError{SQLITE_RANGE, fmt::format("Invalid column name: {}", name)};
}

// Reads the column into `into` as stored, or as its plaintext when `cipher` decrypts it.
void take_text(std::string_view stored, std::string& into, FieldCipher* cipher) {
    if (cipher == nullptr || !cipher->decrypt_into(stored, into)) into.assign(stored);
}

DbResult<void> required_text(const Statement& row, const std::optional<int>& index, std::string_view name,
                             std::string& into, FieldCipher* cipher = nullptr) {
    if (!index) return std::unexpected(missing_column(name));
    const auto text = row.column_text_view(*index);
    if (!text) return std::unexpected(read_text(row, *index).error());
    take_text(*text, into, cipher);
    return {};
}

DbResult<std::optional<std::string>> optional_text(const Statement& row, const std::optional<int>& index,
                                                   std::string_view name) {
    if (!index) return std::unexpected(missing_column(name));
    return read_optional_text(row, *index);
}

DbResult<std::int64_t> required_int(const Statement& row, const std::optional<int>& index, std::string_view name) {
    if (!index) return std::unexpected(missing_column(name));
    return read_int64(row, *index);
}

// The column as text, or `fallback` when it is missing, NULL or not text.
void text_or(const Statement& row, const std::optional<int>& index, std::string_view fallback, std::string& into,
             FieldCipher* cipher = nullptr) {
    const auto text = index ? row.column_text_view(*index) : std::nullopt;
    take_text(text.value_or(fallback), into, cipher);
}

}  // namespace

#define TOLVARIUM_READ(target, expr)                            \
    do {                                                        \
        auto value_ = (expr);                                   \
        if (!value_) return std::unexpected(value_.error());    \
        target = std::move(*value_);                            \
    } while (false)

#define TOLVARIUM_CHECK(expr)                                   \
    do {                                                        \
        auto done_ = (expr);                                    \
        if (!done_) return std::unexpected(done_.error());      \
    } while (false)

DbResult<Entry> EntryRowReader::operator()(const Statement& row) {
    // A statement's columns are fixed once it has produced a row, so the first row tells them.
    if (!columns_) {
        columns_ = Columns{row.column_index("id"),           row.column_index("title"),
                           row.column_index("username"),     row.column_index("password_enc"),
                           row.column_index("url"),          row.column_index("notes"),
                           row.column_index("category"),     row.column_index("created_at"),
                           row.column_index("updated_at"),   row.column_index("cloud_id"),
                           row.column_index("client_updated_at"), row.column_index("is_deleted"),
                           row.column_index("synced_at"),    row.column_index("is_favorite"),
                           row.column_index("entry_type"),   row.column_index("custom_fields"),
                           row.column_index("tags"),         row.column_index("last_used_at"),
                           row.column_index("totp_secret")};
    }
    const Columns& c = *columns_;
    Entry entry;
    text_or(row, c.totp_secret, "", entry.totp_secret);

    TOLVARIUM_READ(entry.id, required_int(row, c.id, "id"));
    TOLVARIUM_CHECK(required_text(row, c.title, "title", entry.title, cipher_));
    TOLVARIUM_CHECK(required_text(row, c.username, "username", entry.username, cipher_));
    TOLVARIUM_CHECK(required_text(row, c.password_enc, "password_enc", entry.password_enc));
    TOLVARIUM_CHECK(required_text(row, c.url, "url", entry.url, cipher_));
    TOLVARIUM_CHECK(required_text(row, c.notes, "notes", entry.notes, cipher_));
    TOLVARIUM_CHECK(required_text(row, c.category, "category", entry.category));
    TOLVARIUM_CHECK(required_text(row, c.created_at, "created_at", entry.created_at));
    TOLVARIUM_CHECK(required_text(row, c.updated_at, "updated_at", entry.updated_at));
    TOLVARIUM_READ(entry.cloud_id, optional_text(row, c.cloud_id, "cloud_id"));

    std::optional<std::string> client_time;
    TOLVARIUM_READ(client_time, optional_text(row, c.client_updated_at, "client_updated_at"));
    entry.client_updated_at = client_time ? std::move(*client_time) : entry.updated_at;

    std::int64_t deleted = 0;
    TOLVARIUM_READ(deleted, required_int(row, c.is_deleted, "is_deleted"));
    entry.is_deleted = deleted != 0;
    TOLVARIUM_READ(entry.synced_at, optional_text(row, c.synced_at, "synced_at"));

    if (c.is_favorite) entry.is_favorite = row.column_int64(*c.is_favorite).value_or(0) != 0;
    text_or(row, c.entry_type, kLoginEntryType, entry.entry_type);
    text_or(row, c.custom_fields, kNoCustomFields, entry.custom_fields, cipher_);
    text_or(row, c.tags, "", entry.tags, cipher_);
    if (c.last_used_at) entry.last_used_at = row.column_text(*c.last_used_at);
    entry.has_totp = !entry.totp_secret.empty();
    return entry;
}

DbResult<Entry> entry_from_row(const Statement& row) { return EntryRowReader()(row); }

DbResult<EntrySecrets> entry_secrets_from_row(const Statement& row) {
    EntrySecrets secrets;
    TOLVARIUM_READ(secrets.id, read_int64(row, 0));
    TOLVARIUM_READ(secrets.title, read_text(row, 1));
    TOLVARIUM_READ(secrets.username, read_text(row, 2));
    TOLVARIUM_READ(secrets.password_enc, read_text(row, 3));
    TOLVARIUM_READ(secrets.url, read_text(row, 4));
    TOLVARIUM_READ(secrets.notes, read_text(row, 5));
    TOLVARIUM_READ(secrets.custom_fields, read_text(row, 6));
    TOLVARIUM_READ(secrets.tags, read_text(row, 7));
    TOLVARIUM_READ(secrets.totp_secret, read_text(row, 8));
    return secrets;
}

#undef TOLVARIUM_CHECK
#undef TOLVARIUM_READ

}  // namespace tolvarium
