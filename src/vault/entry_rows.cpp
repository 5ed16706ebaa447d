#include "vault/entry_rows.hpp"

#include "vault/row_reading.hpp"

namespace tolvarium {

namespace {

// The column as text, or `fallback` when it is missing, NULL or not text.
std::string text_or(const Statement& row, std::string_view name, std::string_view fallback) {
    auto index = row.column_index(name);
    if (!index) return std::string(fallback);
    return row.column_text(*index).value_or(std::string(fallback));
}

DbResult<std::string> required_text(const Statement& row, std::string_view name) {
    auto index = column_named(row, name);
    if (!index) return std::unexpected(index.error());
    return read_text(row, *index);
}

DbResult<std::optional<std::string>> optional_text(const Statement& row, std::string_view name) {
    auto index = column_named(row, name);
    if (!index) return std::unexpected(index.error());
    return read_optional_text(row, *index);
}

DbResult<std::int64_t> required_int(const Statement& row, std::string_view name) {
    auto index = column_named(row, name);
    if (!index) return std::unexpected(index.error());
    return read_int64(row, *index);
}

}  // namespace

#define TOLVARIUM_READ(target, expr)                            \
    do {                                                        \
        auto value_ = (expr);                                   \
        if (!value_) return std::unexpected(value_.error());    \
        target = std::move(*value_);                            \
    } while (false)

DbResult<Entry> entry_from_row(const Statement& row) {
    Entry entry;
    entry.totp_secret = text_or(row, "totp_secret", "");

    TOLVARIUM_READ(entry.id, required_int(row, "id"));
    TOLVARIUM_READ(entry.title, required_text(row, "title"));
    TOLVARIUM_READ(entry.username, required_text(row, "username"));
    TOLVARIUM_READ(entry.password_enc, required_text(row, "password_enc"));
    TOLVARIUM_READ(entry.url, required_text(row, "url"));
    TOLVARIUM_READ(entry.notes, required_text(row, "notes"));
    TOLVARIUM_READ(entry.category, required_text(row, "category"));
    TOLVARIUM_READ(entry.created_at, required_text(row, "created_at"));
    TOLVARIUM_READ(entry.updated_at, required_text(row, "updated_at"));
    TOLVARIUM_READ(entry.cloud_id, optional_text(row, "cloud_id"));

    std::optional<std::string> client_time;
    TOLVARIUM_READ(client_time, optional_text(row, "client_updated_at"));
    entry.client_updated_at = client_time ? std::move(*client_time) : entry.updated_at;

    std::int64_t deleted = 0;
    TOLVARIUM_READ(deleted, required_int(row, "is_deleted"));
    entry.is_deleted = deleted != 0;
    TOLVARIUM_READ(entry.synced_at, optional_text(row, "synced_at"));

    if (auto index = row.column_index("is_favorite")) {
        entry.is_favorite = row.column_int64(*index).value_or(0) != 0;
    }
    entry.entry_type = text_or(row, "entry_type", kLoginEntryType);
    entry.custom_fields = text_or(row, "custom_fields", kNoCustomFields);
    entry.tags = text_or(row, "tags", "");
    if (auto index = row.column_index("last_used_at")) entry.last_used_at = row.column_text(*index);
    entry.has_totp = !entry.totp_secret.empty();
    return entry;
}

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

#undef TOLVARIUM_READ

}  // namespace tolvarium
