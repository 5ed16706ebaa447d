#pragma once
// Commands that read and change entries, categories, tags, the trash and password history, and
// the password-health audit. Each body holds the Vault lock for its whole run, the telemetry call
// included.
//
// Each body is thin: the Vault operation does the work and makes the lock check.
// Failures answer the VaultError's text ("El vault está bloqueado", "Error de base de datos: {}",
// "Error de cifrado: {}", ...); nothing is sent to telemetry then. Changes report usage through
// track_event after they succeeded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_result.hpp"
#include "platform/window.hpp"
#include "vault/health_report.hpp"
#include "vault/totp.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// The main list: active entries (of `category` when given, exact text), kept when title,
// username, url, notes or tags contain `search` (absent: ""), sorted by lower-cased title.
CommandResult<EntryList> get_entries(const std::optional<std::string>& category,
                                     const std::optional<std::string>& search, SharedVault& state);

// The main list as the command answers it: entry objects, or, for a caller that asked for them
// (the page, which turns them back into the same objects), the columns of write_json_columns.
struct EntryListReply {
    EntryList list;
    bool columns = false;
};
void write_json(JsonWriter& out, const EntryListReply& reply);

// get_entries, answered as columns when `columns` is true (absent: objects).
CommandResult<EntryListReply> get_entries_reply(const std::optional<std::string>& category,
                                                const std::optional<std::string>& search,
                                                std::optional<bool> columns, SharedVault& state);

// The main list in two parts from one read, for a page that draws the rows that fit its window
// first: the first `first` entries of the page's display order (`order`, absent "name-asc";
// titles compared by the page's `collation` locale, entry_display_order.hpp) as the columns of
// write_json_columns (in the list's order), and a token for the rest:
//   {"first": {"columns": {...}}, "total": N, "stamp": STAMP or null, "rest": TOKEN or null}
// "stamp" is the list's stamp read before the read (null when it could not be read), "total"
// the number of entries the whole read listed. "rest" is null when the first part holds them
// all; otherwise the rest of the same read is held for the calling window alone
// (entry_list_rest.hpp) and get_entries_rest hands it out once. An unknown `order` is refused.
struct FirstEntriesReply {
    std::string columns;  // JSON text of the first part's columns, zeroed when the reply goes
    std::size_t total = 0;
    std::optional<std::string> stamp;
    std::optional<std::string> rest;

    FirstEntriesReply() = default;
    FirstEntriesReply(FirstEntriesReply&&) noexcept = default;
    FirstEntriesReply& operator=(FirstEntriesReply&&) noexcept = default;
    ~FirstEntriesReply();
};
void write_json(JsonWriter& out, const FirstEntriesReply& reply);

CommandResult<FirstEntriesReply> get_entries_first(std::uint64_t first, const std::optional<std::string>& category,
                                                   const std::optional<std::string>& search,
                                                   const std::optional<std::string>& order,
                                                   const std::optional<std::string>& collation, SharedVault& state,
                                                   Window& window);

// The text a rest that is not there answers: unknown, expired, another window's, taken already
// or dropped by a lock.
inline constexpr const char* kListRestGoneText = "El resto de la lista ya no está disponible";
// The text a rest answers once the vault's entries changed since its read: the caller reads the
// list again instead of showing rows that may be gone.
inline constexpr const char* kListRestStaleText = "La lista cambió desde que se leyó";

// The rest held under `token` for the calling window, as columns in the list's order (the same
// shape as get_entries' columns), taken out of the store: a token answers once. Refused with
// kListRestGoneText or kListRestStaleText (the rest dropped), or the lock's text when locked.
struct ListRestReply {
    std::string columns;  // JSON text, zeroed when the reply goes
    ListRestReply() = default;
    ListRestReply(ListRestReply&&) noexcept = default;
    ListRestReply& operator=(ListRestReply&&) noexcept = default;
    ~ListRestReply();
};
void write_json(JsonWriter& out, const ListRestReply& reply);

CommandResult<ListRestReply> get_entries_rest(const std::string& token, SharedVault& state, Window& window);

// The stamp of the entry list's content now (entry_list_stamp.hpp), for a page that is about to
// read the list: asked before the list, it can only be older than the rows, never newer.
CommandResult<std::string> get_entry_list_stamp(SharedVault& state);

// What a search of get_entries would list, as ids in its order, when the caller's `stamp` is
// still the list's: {"stamp": the current stamp, "ids": [...]}. When the stamp has moved (or
// moves while the search runs) "ids" is null and nothing was searched for the caller: the rows it
// holds are not current, and it asks get_entries instead. Same matching as get_entries, since it
// is the same search.
CommandResult<nlohmann::ordered_json> search_entry_ids(const std::optional<std::string>& category,
                                                       const std::optional<std::string>& search,
                                                       const std::string& stamp, SharedVault& state);

// The new entry's id. Telemetry "entry_create" {entry_type}.
CommandResult<std::int64_t> add_entry(const EntryInput& entry, SharedVault& state);

// Telemetry "entry_update" {entry_type}; an id that matches no entry changes nothing.
CommandResult<void> update_entry(std::int64_t id, const EntryInput& entry, SharedVault& state);

// Moves the entry to the trash. Telemetry "entry_delete" {}.
CommandResult<void> delete_entry(std::int64_t id, SharedVault& state);

// The decrypted password field; an unknown id: "Error de base de datos: Query returned no rows".
CommandResult<std::string> get_password(std::int64_t id, SharedVault& state);

CommandResult<TotpCode> get_totp_code(std::int64_t id, SharedVault& state);

// Stamps the entry's last use. No telemetry.
CommandResult<void> mark_entry_used(std::int64_t id, SharedVault& state);

// Telemetry "feature_used" {name: "toggle_favorite"}.
CommandResult<void> toggle_favorite(std::int64_t id, SharedVault& state);

// Telemetry "feature_used" {name: "category_move"}.
CommandResult<void> move_entry_category(std::int64_t id, const std::string& category, SharedVault& state);

// At most `limit` (absent: 5) used entries, most recently used first.
CommandResult<std::vector<Entry>> get_recent_entries(std::optional<std::int64_t> limit, SharedVault& state);

// Active entries whose url equals `url` byte for byte; an empty url answers [] even when locked.
CommandResult<std::vector<Entry>> find_entries_by_url(const std::string& url, SharedVault& state);

// Groups of two or more active logins sharing a non-empty url.
CommandResult<std::vector<std::vector<Entry>>> find_duplicates_by_url(SharedVault& state);

CommandResult<std::vector<Entry>> get_trash(SharedVault& state);

// Telemetry "feature_used" {name: "trash_restore"}.
CommandResult<void> restore_entry(std::int64_t id, SharedVault& state);

// Deletes the entry (in the trash or not) and its history for good.
// Telemetry "feature_used" {name: "trash_purge"}.
CommandResult<void> purge_entry(std::int64_t id, SharedVault& state);

// Entries deleted. Telemetry "feature_used" {name: "trash_empty", count}.
CommandResult<std::uint64_t> empty_trash(SharedVault& state);

CommandResult<std::vector<std::string>> get_categories(SharedVault& state);

// Entries changed. Telemetry "feature_used" {name: "category_rename", count}.
CommandResult<std::uint64_t> rename_category(const std::string& old_name, const std::string& new_name, SharedVault& state);

// Entries moved to "General". Telemetry "feature_used" {name: "category_delete", count}.
CommandResult<std::uint64_t> delete_category(const std::string& name, SharedVault& state);

CommandResult<std::vector<std::string>> get_all_tags(SharedVault& state);

// The entry's history (times only), newest first, at most 10.
CommandResult<std::vector<PasswordHistoryItem>> get_password_history(std::int64_t id, SharedVault& state);

// One earlier password; a history id of another entry: "... Query returned no rows".
CommandResult<std::string> get_history_password(std::int64_t history_id, std::int64_t entry_id, SharedVault& state);

// The audit with `max_age_days` (absent: 90). Telemetry "health_check_ran" {total, weak, old,
// reused}, reused being the number of entries over all reuse groups.
CommandResult<HealthReport> vault_health(std::optional<std::int64_t> max_age_days, SharedVault& state);

}  // namespace tolvarium::commands
