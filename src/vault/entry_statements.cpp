// The statements over the `entries` table: one function per SQL text.
#include <algorithm>

#include "support/rfc3339.hpp"
#include "vault/bound_statement.hpp"
#include "vault/sync_statements.hpp"
#include "vault/new_entry_inserter.hpp"
#include "vault/synced_entry_inserter.hpp"
#include "vault/row_reading.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

namespace {

DbResult<std::vector<Entry>> read_entries(Connection& conn, std::string_view sql,
                                          std::initializer_list<SqlParam> params, ListRule rule) {
    auto stmt = prepare_bound(conn, sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows<Entry>(*stmt, EntryRowReader(), rule);
}

DbResult<std::vector<std::string>> read_texts(Connection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows<std::string>(*stmt, [](const Statement& row) { return read_text(row, 0); }, kLenientList);
}

DbResult<std::vector<EntrySecrets>> read_secrets(Connection& conn, ListRule rule) {
    auto stmt = conn.prepare(
        "SELECT id, title, username, password_enc, url, notes, COALESCE(custom_fields,'[]'), COALESCE(tags,''), "
        "COALESCE(totp_secret,'') FROM entries");
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows<EntrySecrets>(*stmt, entry_secrets_from_row, rule);
}

// How many entries are not in the trash; 0 when that cannot be read (it only sizes a list).
std::size_t count_active_entries(Connection& conn) {
    auto stmt = conn.prepare("SELECT count(*) FROM entries WHERE is_deleted=0");
    if (!stmt) return 0;
    auto row = stmt->step();
    if (!row || !*row) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(stmt->column_int64(0).value_or(0), 0));
}

}  // namespace

DbResult<std::vector<Entry>> statements::select_active_entries(Connection& conn) {
    return read_entries(conn, "SELECT * FROM entries WHERE is_deleted=0", {}, kLenientList);
}

DbResult<std::vector<Entry>> statements::select_active_entries_filtered(Connection& conn,
                                                                   const std::optional<std::string>& category) {
    if (!category) return statements::select_active_entries(conn);
    return read_entries(conn, "SELECT * FROM entries WHERE is_deleted=0 AND category=?", {std::string_view(*category)},
                        kLenientList);
}

DbResult<std::vector<ListedEntry>> statements::select_listed_entries(
    Connection& conn, const std::optional<std::string>& category, FieldCipher& cipher, TextArena& texts,
    const std::function<bool(const Statement&)>& admit) {
    auto stmt = category ? prepare_bound(conn, "SELECT * FROM entries WHERE is_deleted=0 AND category=?",
                                         {std::string_view(*category)})
                         // The whole list reads nearly every row: walking the table itself costs less
                         // than looking each row up through the index on is_deleted, and gives the
                         // same order (an index's rows of one key stand in rowid order).
                         : prepare_bound(conn, "SELECT * FROM entries NOT INDEXED WHERE is_deleted=0", {});
    if (!stmt) return std::unexpected(stmt.error());
    ListedEntryReader reader(cipher, texts);
    if (admit) return collect_rows<ListedEntry>(*stmt, reader, kLenientList, admit);
    // Rows of a few hundred bytes each: regrowing the list to thousands of them would copy it all
    // over several times. The active rows, counted on their index, bound how many there are.
    return collect_rows<ListedEntry>(*stmt, reader, kLenientList, [](const Statement&) { return true; },
                                     count_active_entries(conn));
}

DbResult<std::vector<Entry>> statements::select_all_entries(Connection& conn) {
    return read_entries(conn, "SELECT * FROM entries", {}, kLenientList);
}

DbResult<std::vector<Entry>> statements::select_all_entries_strict(Connection& conn) {
    return read_entries(conn, "SELECT * FROM entries", {}, kWholeWalk);
}

DbResult<std::vector<Entry>> statements::select_trash(Connection& conn) {
    return read_entries(conn, "SELECT * FROM entries WHERE is_deleted=1 ORDER BY updated_at DESC", {}, kLenientList);
}

DbResult<std::vector<Entry>> statements::select_recent_entries(Connection& conn, std::int64_t limit) {
    return read_entries(
        conn, "SELECT * FROM entries WHERE is_deleted=0 AND last_used_at IS NOT NULL ORDER BY last_used_at DESC LIMIT ?1",
        {limit}, kLenientList);
}

DbResult<std::vector<EntrySecrets>> statements::select_entry_secrets(Connection& conn) {
    return read_secrets(conn, kLenientList);
}

DbResult<std::vector<EntrySecrets>> statements::select_entry_secrets_strict(Connection& conn) {
    return read_secrets(conn, kEveryRow);
}

DbResult<std::vector<std::string>> statements::select_categories(Connection& conn) {
    return read_texts(conn, "SELECT DISTINCT category FROM entries WHERE is_deleted=0 ORDER BY category COLLATE NOCASE");
}

DbResult<std::vector<std::string>> statements::select_tags(Connection& conn) {
    return read_texts(conn, "SELECT tags FROM entries WHERE is_deleted=0 AND tags != ''");
}

DbResult<std::string> statements::select_password_enc(Connection& conn, std::int64_t entry_id) {
    return read_single_text(conn, "SELECT password_enc FROM entries WHERE id=?1", {entry_id});
}

DbResult<std::string> statements::select_totp_secret(Connection& conn, std::int64_t entry_id) {
    return read_single_text(conn, "SELECT totp_secret FROM entries WHERE id=?1", {entry_id});
}

DbResult<std::optional<Entry>> statements::select_stored_entry(Connection& conn, std::int64_t entry_id) {
    auto rows = read_entries(conn, "SELECT * FROM entries WHERE id=?1", {entry_id}, kLenientList);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::optional<Entry>();
    return std::optional<Entry>(std::move(rows->front()));
}

DbResult<std::string> statements::select_entry_type(Connection& conn, std::int64_t entry_id) {
    return read_single_text(conn, "SELECT entry_type FROM entries WHERE id=?1", {entry_id});
}

DbResult<std::optional<std::int64_t>> statements::find_entry_id_by_cloud_id(Connection& conn, std::string_view cloud_id) {
    auto stmt = prepare_bound(conn, "SELECT id FROM entries WHERE cloud_id=?1 LIMIT 1", {cloud_id});
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::int64_t>();
    auto id = read_int64(*stmt, 0);
    if (!id) return std::unexpected(id.error());
    return std::optional<std::int64_t>(*id);
}

DbResult<std::int64_t> statements::insert_entry(Connection& conn, const EntryColumns& c) {
    auto inserter = NewEntryInserter::prepare(conn);
    if (!inserter) return std::unexpected(inserter.error());
    return inserter->insert(c);
}

DbResult<void> statements::update_entry_row(Connection& conn, std::int64_t entry_id, const EntryColumns& c) {
    const std::string now = now_rfc3339();
    return run_bound(conn,
                     "UPDATE entries SET title=?1, username=?2, password_enc=?3, url=?4, notes=?5, category=?6, "
                     "entry_type=?7, totp_secret=?8, custom_fields=?9, tags=?10, updated_at=?11, "
                     "client_updated_at=stamp_after(client_updated_at, ?11), synced_at=NULL WHERE id=?12",
                     {c.title, c.username, c.password_enc, c.url, c.notes, c.category, c.entry_type, c.totp_secret,
                      c.custom_fields, c.tags, now, entry_id});
}

DbResult<void> statements::soft_delete_entry(Connection& conn, std::int64_t entry_id) {
    const std::string now = now_rfc3339();
    return run_bound(conn,
                     "UPDATE entries SET is_deleted=1, updated_at=?1, client_updated_at=stamp_after(client_updated_at, ?1), "
                     "synced_at=NULL WHERE id=?2",
                     {now, entry_id});
}

DbResult<void> statements::restore_entry(Connection& conn, std::int64_t entry_id) {
    const std::string now = now_rfc3339();
    return run_bound(conn,
                     "UPDATE entries SET is_deleted=0, updated_at=?1, client_updated_at=stamp_after(client_updated_at, ?1), "
                     "synced_at=NULL WHERE id=?2",
                     {now, entry_id});
}

DbResult<void> statements::move_entry_category(Connection& conn, std::int64_t entry_id, std::string_view category) {
    const std::string now = now_rfc3339();
    return run_bound(
        conn,
        "UPDATE entries SET category=?1, updated_at=?2, client_updated_at=stamp_after(client_updated_at, ?2), "
        "synced_at=NULL WHERE id=?3",
        {category, now, entry_id});
}

DbResult<void> statements::toggle_favorite(Connection& conn, std::int64_t entry_id) {
    return run_bound(conn, "UPDATE entries SET is_favorite = CASE WHEN is_favorite=1 THEN 0 ELSE 1 END WHERE id=?1",
                     {entry_id});
}

DbResult<void> statements::mark_entry_used(Connection& conn, std::int64_t entry_id) {
    const std::string now = now_rfc3339();
    return run_bound(conn, "UPDATE entries SET last_used_at=?1 WHERE id=?2", {now, entry_id});
}

DbResult<void> statements::purge_entry(Connection& conn, std::int64_t entry_id) {
    if (auto r = remember_purged_entry(conn, entry_id); !r) return r;
    if (auto r = run_bound(conn, "DELETE FROM password_history WHERE entry_id=?1", {entry_id}); !r) return r;
    return run_bound(conn, "DELETE FROM entries WHERE id=?1", {entry_id});
}

DbResult<std::uint64_t> statements::update_category_name(Connection& conn, std::string_view old_name,
                                                    std::string_view new_name) {
    return run_counted(conn,
                       "UPDATE entries SET category=?1, client_updated_at=stamp_after(client_updated_at) "
                       "WHERE category=?2 AND is_deleted=0",
                       {new_name, old_name});
}

DbResult<std::uint64_t> statements::reassign_category_to_general(Connection& conn, std::string_view category) {
    return run_counted(conn,
                       "UPDATE entries SET category=?2, client_updated_at=stamp_after(client_updated_at) "
                       "WHERE category=?1 AND is_deleted=0",
                       {category, kDefaultCategory});
}

DbResult<std::uint64_t> statements::delete_trashed_entries(Connection& conn) {
    std::vector<std::int64_t> ids;
    {
        auto stmt = conn.prepare("SELECT id FROM entries WHERE is_deleted=1");
        if (!stmt) return std::unexpected(stmt.error());
        // The whole walk or nothing: a short list would delete entries whose history stays behind.
        auto read = collect_rows<std::int64_t>(*stmt, [](const Statement& row) { return read_int64(row, 0); },
                                               kWholeWalk);
        if (!read) return std::unexpected(read.error());
        ids = std::move(*read);
    }
    if (auto r = remember_purged_trash(conn); !r) return std::unexpected(r.error());
    for (const auto id : ids) {
        if (auto r = run_bound(conn, "DELETE FROM password_history WHERE entry_id=?1", {id}); !r) {
            return std::unexpected(r.error());
        }
    }
    return run_counted(conn, "DELETE FROM entries WHERE is_deleted=1", {});
}

DbResult<void> statements::set_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id) {
    const std::string now = now_rfc3339();
    return run_bound(conn, "UPDATE entries SET cloud_id=?1, synced_at=?2 WHERE id=?3", {cloud_id, now, entry_id});
}

DbResult<void> statements::mark_deleted_from_cloud(Connection& conn, std::int64_t entry_id) {
    const std::string now = now_rfc3339();
    return run_bound(conn, "UPDATE entries SET is_deleted=1, updated_at=?1, client_updated_at=?2 WHERE id=?3",
                     {now, now, entry_id});
}

DbResult<std::int64_t> statements::insert_synced_entry(Connection& conn, std::string_view cloud_id,
                                                  const std::optional<std::string>& client_time,
                                                  const EntryColumns& c) {
    auto inserter = SyncedEntryInserter::prepare(conn);
    if (!inserter) return std::unexpected(inserter.error());
    return inserter->insert(cloud_id, client_time, c);
}

DbResult<void> statements::update_synced_entry(Connection& conn, std::int64_t entry_id,
                                          const std::optional<std::string>& client_time, const EntryColumns& c) {
    const std::string now = now_rfc3339();
    const std::string_view client = client_time ? std::string_view(*client_time) : std::string_view(now);
    return run_bound(conn,
                     "UPDATE entries SET title=?1, username=?2, password_enc=?3, url=?4, notes=?5, custom_fields=?6, "
                     "tags=?7, totp_secret=?8, entry_type=?9, category=?10, updated_at=?11, client_updated_at=?12, "
                     "synced_at=?13 WHERE id=?14",
                     {c.title, c.username, c.password_enc, c.url, c.notes, c.custom_fields, c.tags, c.totp_secret,
                      c.entry_type, c.category, now, client, now, entry_id});
}

DbResult<void> statements::update_encrypted_fields(Connection& conn, std::int64_t entry_id, std::string_view title,
                                              std::string_view username, std::string_view url, std::string_view notes,
                                              std::string_view custom_fields, std::string_view tags) {
    return run_bound(conn,
                     "UPDATE entries SET title=?1, username=?2, url=?3, notes=?4, custom_fields=?5, tags=?6 WHERE id=?7",
                     {title, username, url, notes, custom_fields, tags, entry_id});
}

DbResult<void> statements::update_reencrypted_entry(Connection& conn, const EntrySecrets& s, std::string_view client_time) {
    return run_bound(conn,
                     "UPDATE entries SET title=?1, username=?2, password_enc=?3, url=?4, notes=?5, custom_fields=?6, "
                     "tags=?7, totp_secret=?8, client_updated_at=?9 WHERE id=?10",
                     {s.title, s.username, s.password_enc, s.url, s.notes, s.custom_fields, s.tags, s.totp_secret,
                      client_time, s.id});
}

}  // namespace tolvarium
