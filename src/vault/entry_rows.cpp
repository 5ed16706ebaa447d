#include "vault/entry_rows.hpp"

#include <fmt/format.h>

#include "vault/field_cipher.hpp"
#include "vault/row_reading.hpp"
#include "vault/unreadable_entry.hpp"

namespace tolvarium {

namespace {

DbError missing_column(std::string_view name) {
    return DbError{SQLITE_RANGE, fmt::format("Invalid column name: {}", name)};
}

// Whether a column holds one of the fields stored encrypted, which the reader's cipher decrypts.
enum class Field { clear, secret };

// Whether the row has sealed fields and whether one of them opened (unreadable_entry.hpp).
struct SealedFields {
    bool any = false;
    bool one_opened = false;
    void met(bool opens) {
        any = true;
        one_opened = one_opened || opens;
    }
    // A field that decrypted was sealed; one that did not, only when it has the shape.
    void met(std::string_view stored, bool opens) {
        if (opens || looks_sealed(stored)) met(opens);
    }
    bool unreadable() const { return any && !one_opened; }
};

// A row's texts as strings of their own (an Entry's), the secret ones decrypted when there is a
// cipher; a field that does not decrypt keeps its stored text.
struct OwnTexts {
    using Text = std::string;
    FieldCipher* cipher;
    SealedFields* sealed_fields;

    bool decrypts() const { return cipher != nullptr; }
    std::string take(std::string_view stored, Field field) const {
        std::string out;
        if (field == Field::clear || cipher == nullptr) {
            out.assign(stored);
            return out;
        }
        const bool opens = cipher->decrypt_into(stored, out);
        sealed_fields->met(stored, opens);
        if (!opens) out.assign(stored);
        return out;
    }
    bool opens(std::string_view stored) const { return field_opens(*cipher, stored); }
};

// A row's texts written into a list's arena, the secret ones decrypted straight into it.
struct ArenaTexts {
    using Text = std::string_view;
    FieldCipher& cipher;
    TextArena& arena;
    SealedFields* sealed_fields;

    bool decrypts() const { return true; }
    std::string_view take(std::string_view stored, Field field) const {
        if (field == Field::secret && !stored.empty()) {
            char* room = arena.room(FieldCipher::plaintext_capacity(stored));
            const auto size = cipher.decrypt_to(stored, room);
            sealed_fields->met(stored, size.has_value());
            if (size) return arena.commit(*size);
        }
        return arena.copy(stored);
    }
    bool opens(std::string_view stored) const { return field_opens(cipher, stored); }
};

template <typename Texts>
DbResult<void> required_text(const Statement& row, const std::optional<int>& index, std::string_view name,
                             typename Texts::Text& into, const Texts& texts, Field field = Field::clear) {
    if (!index) return std::unexpected(missing_column(name));
    const auto text = row.column_text_view(*index);
    if (!text) return std::unexpected(read_text(row, *index).error());
    into = texts.take(*text, field);
    return {};
}

template <typename Texts>
DbResult<std::optional<typename Texts::Text>> optional_text(const Statement& row, const std::optional<int>& index,
                                                            std::string_view name, const Texts& texts) {
    using Text = typename Texts::Text;
    if (!index) return std::unexpected(missing_column(name));
    if (row.column_type(*index) == SQLITE_NULL) return std::optional<Text>();
    const auto text = row.column_text_view(*index);
    if (!text) return std::unexpected(read_optional_text(row, *index).error());
    return std::optional<Text>(texts.take(*text, Field::clear));
}

DbResult<std::int64_t> required_int(const Statement& row, const std::optional<int>& index, std::string_view name) {
    if (!index) return std::unexpected(missing_column(name));
    return read_int64(row, *index);
}

// The column as text, or `fallback` when it is missing, NULL or not text.
std::string_view text_or(const Statement& row, const std::optional<int>& index, std::string_view fallback) {
    const auto text = index ? row.column_text_view(*index) : std::nullopt;
    return text.value_or(fallback);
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

EntryColumnPositions EntryColumnPositions::of(const Statement& row) {
    return EntryColumnPositions{row.column_index("id"),           row.column_index("title"),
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

namespace {

// One row as an Entry or a listed entry: the rules of entry_from_row, whatever holds the texts.
template <typename Row, typename Texts>
DbResult<Row> read_entry(const Statement& row, const EntryColumnPositions& c, const Texts& texts) {
    Row entry;
    const std::string_view totp_secret = text_or(row, c.totp_secret, "");
    if constexpr (requires { entry.totp_secret; }) entry.totp_secret = texts.take(totp_secret, Field::clear);
    entry.has_totp = !totp_secret.empty();

    TOLVARIUM_READ(entry.id, required_int(row, c.id, "id"));
    TOLVARIUM_CHECK(required_text(row, c.title, "title", entry.title, texts, Field::secret));
    TOLVARIUM_CHECK(required_text(row, c.username, "username", entry.username, texts, Field::secret));
    TOLVARIUM_CHECK(required_text(row, c.password_enc, "password_enc", entry.password_enc, texts));
    TOLVARIUM_CHECK(required_text(row, c.url, "url", entry.url, texts, Field::secret));
    TOLVARIUM_CHECK(required_text(row, c.notes, "notes", entry.notes, texts, Field::secret));
    TOLVARIUM_CHECK(required_text(row, c.category, "category", entry.category, texts));
    TOLVARIUM_CHECK(required_text(row, c.created_at, "created_at", entry.created_at, texts));
    TOLVARIUM_CHECK(required_text(row, c.updated_at, "updated_at", entry.updated_at, texts));
    TOLVARIUM_READ(entry.cloud_id, optional_text(row, c.cloud_id, "cloud_id", texts));

    std::optional<typename Texts::Text> client_time;
    TOLVARIUM_READ(client_time, optional_text(row, c.client_updated_at, "client_updated_at", texts));
    entry.client_updated_at = client_time ? std::move(*client_time) : entry.updated_at;

    std::int64_t deleted = 0;
    TOLVARIUM_READ(deleted, required_int(row, c.is_deleted, "is_deleted"));
    entry.is_deleted = deleted != 0;
    TOLVARIUM_READ(entry.synced_at, optional_text(row, c.synced_at, "synced_at", texts));

    if (c.is_favorite) entry.is_favorite = row.column_int64(*c.is_favorite).value_or(0) != 0;
    entry.entry_type = texts.take(text_or(row, c.entry_type, kLoginEntryType), Field::clear);
    entry.custom_fields = texts.take(text_or(row, c.custom_fields, kNoCustomFields), Field::secret);
    entry.tags = texts.take(text_or(row, c.tags, ""), Field::secret);
    if (c.last_used_at) {
        if (const auto used = row.column_text_view(*c.last_used_at)) entry.last_used_at = texts.take(*used, Field::clear);
    }
    // When none of the fields the list decrypts opened, the password and then the TOTP secret,
    // which a list otherwise leaves sealed, tell whether the row opens at all.
    if (texts.decrypts()) {
        SealedFields& seen = *texts.sealed_fields;
        for (std::string_view stored : {std::string_view(entry.password_enc), totp_secret}) {
            if (!seen.one_opened && looks_sealed(stored)) seen.met(texts.opens(stored));
        }
        if (seen.unreadable()) mark_unreadable(entry);
    }
    return entry;
}

}  // namespace

DbResult<Entry> EntryRowReader::operator()(const Statement& row) {
    if (!columns_) columns_ = EntryColumnPositions::of(row);
    SealedFields sealed_fields;
    return read_entry<Entry>(row, *columns_, OwnTexts{cipher_, &sealed_fields});
}

DbResult<ListedEntry> ListedEntryReader::operator()(const Statement& row) {
    if (!columns_) columns_ = EntryColumnPositions::of(row);
    SealedFields sealed_fields;
    return read_entry<ListedEntry>(row, *columns_, ArenaTexts{cipher_, texts_, &sealed_fields});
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
