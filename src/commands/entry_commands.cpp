#include "commands/entry_commands.hpp"

#include <nlohmann/json.hpp>

#include "cloud/telemetry/track_event.hpp"
#include "commands/entry_display_order.hpp"
#include "support/crypto/wipe.hpp"
#include "vault/entry_list_columns.hpp"
#include "vault/entry_list_stamp.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium::commands {
namespace {

constexpr std::int64_t kDefaultRecentLimit = 5;
constexpr std::int64_t kDefaultMaxAgeDays = 90;

// The columns of the entries of `whole` at `rows`, as JSON text. The entries are only viewed, so
// the text is written while `whole` lives.
std::string columns_of(const EntryList& whole, const std::vector<std::size_t>& rows) {
    std::vector<ListedEntry> picked;
    picked.reserve(rows.size());
    for (std::size_t row : rows) picked.push_back(whole[row]);
    const EntryList part = EntryList::by_title(TextArena{}, std::move(picked));
    std::string text;
    JsonWriter out(text);
    write_json_columns(out, part);
    return text;
}

// A list read with the stamp read just before it (absent when the vault cannot tell it).
struct StampedList {
    EntryList list;
    std::optional<std::string> stamp;
};

// The list of `category` kept by `search`. A whole list also fills the search index, when no
// write came between the stamps read on either side of it (a sync pass writes through a
// connection of its own).
VaultResult<StampedList> read_stamped_list(Vault& vault, const std::optional<std::string>& category,
                                           const std::string& search) {
    std::optional<std::string> before;
    if (auto stamp = entry_list_stamp(vault)) before = std::move(*stamp);
    auto list = vault.list_entries(category, search);
    if (!list) return std::unexpected(list.error());
    if (before && !category && search.empty()) {
        if (auto after = entry_list_stamp(vault); after && *after == *before) vault.search_index().fill(*before, *list);
    }
    return StampedList{std::move(*list), std::move(before)};
}

void report_feature(Vault& vault, const char* name) { track_event(vault, "feature_used", {{"name", name}}); }

void report_feature(Vault& vault, const char* name, std::uint64_t count) {
    track_event(vault, "feature_used", {{"name", name}, {"count", count}});
}

}  // namespace

CommandResult<EntryList> get_entries(const std::optional<std::string>& category,
                                     const std::optional<std::string>& search, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_entries(category, search.value_or("")));
}

void write_json(JsonWriter& out, const EntryListReply& reply) {
    if (reply.columns) {
        write_json_columns(out, reply.list);
    } else {
        write_json(out, reply.list);
    }
}

CommandResult<EntryListReply> get_entries_reply(const std::optional<std::string>& category,
                                                const std::optional<std::string>& search,
                                                std::optional<bool> columns, SharedVault& state) {
    auto vault = state.lock();
    auto read = read_stamped_list(*vault, category, search.value_or(""));
    if (!read) return std::unexpected(read.error().text());
    return EntryListReply{std::move(read->list), columns.value_or(false)};
}

FirstEntriesReply::~FirstEntriesReply() { wipe(columns); }
ListRestReply::~ListRestReply() { wipe(columns); }

void write_json(JsonWriter& out, const FirstEntriesReply& reply) {
    out.begin_object();
    out.key("first");
    out.raw(reply.columns);
    out.key("total");
    out.integer(static_cast<std::int64_t>(reply.total));
    out.key("stamp");
    out.optional_text(reply.stamp);
    out.key("rest");
    out.optional_text(reply.rest);
    out.end_object();
}

void write_json(JsonWriter& out, const ListRestReply& reply) { out.raw(reply.columns); }

CommandResult<FirstEntriesReply> get_entries_first(std::uint64_t first, const std::optional<std::string>& category,
                                                   const std::optional<std::string>& search,
                                                   const std::optional<std::string>& order,
                                                   const std::optional<std::string>& collation, SharedVault& state,
                                                   Window& window) {
    const auto sort = display_sort(order.value_or("name-asc"));
    if (!sort) return std::unexpected(std::string("Orden de la lista desconocido"));
    auto vault = state.lock();
    auto read = read_stamped_list(*vault, category, search.value_or(""));
    if (!read) return std::unexpected(read.error().text());
    FirstEntriesReply reply;
    reply.stamp = std::move(read->stamp);
    auto* list = &read->list;
    reply.total = list->size();
    const std::vector<std::size_t> shown = first_in_display_order(*list, first, *sort, collation.value_or(""));
    reply.columns = columns_of(*list, shown);
    if (shown.size() == list->size()) return reply;
    std::vector<bool> is_shown(list->size(), false);
    for (std::size_t row : shown) is_shown[row] = true;
    std::vector<std::size_t> rest;
    rest.reserve(list->size() - shown.size());
    for (std::size_t row = 0; row < list->size(); ++row) {
        if (!is_shown[row]) rest.push_back(row);
    }
    reply.rest = vault->list_rests().hold(
        &window, EntryListRests::Rest{reply.stamp.value_or(""), std::move(*list), std::move(rest)},
        EntryListRests::Clock::now());
    return reply;
}

CommandResult<ListRestReply> get_entries_rest(const std::string& token, SharedVault& state, Window& window) {
    auto vault = state.lock();
    if (vault->is_locked()) return std::unexpected(VaultError::locked().text());
    auto rest = vault->list_rests().take(token, &window, EntryListRests::Clock::now());
    if (!rest) return std::unexpected(std::string(kListRestGoneText));
    // A change since the read (this program's, a sync pass's, another program's) leaves rows the
    // page must not show: it reads the list again.
    auto now = entry_list_stamp(*vault);
    if (!now) return std::unexpected(now.error().text());
    if (rest->stamp.empty() || *now != rest->stamp) return std::unexpected(std::string(kListRestStaleText));
    ListRestReply reply;
    reply.columns = columns_of(rest->whole, rest->rows);
    return reply;
}

CommandResult<std::string> get_entry_list_stamp(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(entry_list_stamp(*vault));
}

CommandResult<nlohmann::ordered_json> search_entry_ids(const std::optional<std::string>& category,
                                                       const std::optional<std::string>& search,
                                                       const std::string& stamp, SharedVault& state) {
    auto vault = state.lock();
    auto stale = [](std::string current) { return nlohmann::ordered_json{{"stamp", std::move(current)}, {"ids", nullptr}}; };
    auto before = entry_list_stamp(*vault);
    if (!before) return std::unexpected(before.error().text());
    if (*before != stamp) return stale(std::move(*before));
    // The whole list read at this stamp answers a search of every category without a read.
    if (!category) {
        if (auto held = vault->search_index().ids_matching(stamp, lower_case(search.value_or("")))) {
            return nlohmann::ordered_json{{"stamp", stamp}, {"ids", std::move(*held)}};
        }
    }
    auto list = vault->list_entries(category, search.value_or(""));
    if (!list) return std::unexpected(list.error().text());
    // A sync pass writes through its own connection, which this lock does not hold back: the
    // stamp read after the search tells whether the rows searched are still the caller's.
    auto after = entry_list_stamp(*vault);
    if (!after) return std::unexpected(after.error().text());
    if (*after != stamp) return stale(std::move(*after));
    auto ids = nlohmann::ordered_json::array();
    for (const auto& entry : *list) ids.push_back(entry.id);
    return nlohmann::ordered_json{{"stamp", stamp}, {"ids", std::move(ids)}};
}

CommandResult<std::int64_t> add_entry(const EntryInput& entry, SharedVault& state) {
    auto vault = state.lock();
    auto id = vault->add_entry(entry);
    if (!id) return std::unexpected(id.error().text());
    track_event(*vault, "entry_create", {{"entry_type", entry.entry_type}});
    return *id;
}

CommandResult<void> update_entry(std::int64_t id, const EntryInput& entry, SharedVault& state) {
    auto vault = state.lock();
    if (auto updated = vault->update_entry(id, entry); !updated) return std::unexpected(updated.error().text());
    track_event(*vault, "entry_update", {{"entry_type", entry.entry_type}});
    return {};
}

CommandResult<void> delete_entry(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    auto done = as_command_result(vault->delete_entry(id));
    if (done) track_event(*vault, "entry_delete", nlohmann::json::object());
    return done;
}

CommandResult<std::string> get_password(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->get_password(id));
}

CommandResult<TotpCode> get_totp_code(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->totp_code(id));
}

CommandResult<void> mark_entry_used(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->mark_entry_used(id));
}

CommandResult<void> toggle_favorite(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    auto done = as_command_result(vault->toggle_favorite(id));
    if (done) report_feature(*vault, "toggle_favorite");
    return done;
}

CommandResult<void> move_entry_category(std::int64_t id, const std::string& category, SharedVault& state) {
    auto vault = state.lock();
    auto done = as_command_result(vault->move_entry_category(id, category));
    if (done) report_feature(*vault, "category_move");
    return done;
}

CommandResult<std::vector<Entry>> get_recent_entries(std::optional<std::int64_t> limit, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_recent_entries(limit.value_or(kDefaultRecentLimit)));
}

CommandResult<std::vector<Entry>> find_entries_by_url(const std::string& url, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->find_entries_by_url(url));
}

CommandResult<std::vector<std::vector<Entry>>> find_duplicates_by_url(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->find_duplicates_by_url());
}

CommandResult<std::vector<Entry>> get_trash(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_trash());
}

CommandResult<void> restore_entry(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    auto done = as_command_result(vault->restore_entry(id));
    if (done) report_feature(*vault, "trash_restore");
    return done;
}

CommandResult<void> purge_entry(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    auto done = as_command_result(vault->purge_entry(id));
    if (done) report_feature(*vault, "trash_purge");
    return done;
}

CommandResult<std::uint64_t> empty_trash(SharedVault& state) {
    auto vault = state.lock();
    auto count = vault->empty_trash();
    if (!count) return std::unexpected(count.error().text());
    report_feature(*vault, "trash_empty", *count);
    return *count;
}

CommandResult<std::vector<std::string>> get_categories(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_categories());
}

CommandResult<std::uint64_t> rename_category(const std::string& old_name, const std::string& new_name, SharedVault& state) {
    auto vault = state.lock();
    auto count = vault->rename_category(old_name, new_name);
    if (!count) return std::unexpected(count.error().text());
    report_feature(*vault, "category_rename", *count);
    return *count;
}

CommandResult<std::uint64_t> delete_category(const std::string& name, SharedVault& state) {
    auto vault = state.lock();
    auto count = vault->delete_category(name);
    if (!count) return std::unexpected(count.error().text());
    report_feature(*vault, "category_delete", *count);
    return *count;
}

CommandResult<std::vector<std::string>> get_all_tags(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_tags());
}

CommandResult<std::vector<PasswordHistoryItem>> get_password_history(std::int64_t id, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->list_password_history(id));
}

CommandResult<std::string> get_history_password(std::int64_t history_id, std::int64_t entry_id, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->get_history_password(history_id, entry_id));
}

CommandResult<HealthReport> vault_health(std::optional<std::int64_t> max_age_days, SharedVault& state) {
    auto vault = state.lock();
    auto report = vault->health_report(max_age_days.value_or(kDefaultMaxAgeDays));
    if (!report) return std::unexpected(report.error().text());
    std::uint64_t reused = 0;
    for (const auto& group : report->reused_groups) reused += group.size();
    track_event(*vault, "health_check_ran",
                {{"total", report->total},
                 {"weak", report->weak_ids.size()},
                 {"old", report->old_ids.size()},
                 {"reused", reused}});
    return std::move(*report);
}

}  // namespace tolvarium::commands
