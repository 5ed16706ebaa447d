#include "cloud/auth/password_change_services.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_commands.hpp"
#include "commands/csv_import_export.hpp"
#include "commands/entry_commands.hpp"
#include "commands/entry_list_import.hpp"
#include "commands/vault_change_password.hpp"
#include "commands/vault_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/entry_input_arg.hpp"
#include "app/bindings/unlock_task.hpp"
#include "app/bindings/vault_services.hpp"

namespace tolvarium {

UnlockServices runtime_unlock_services(Runtime& runtime) {
    UnlockServices services;
    services.run_blocking = [&runtime](const std::function<void()>& work) -> std::expected<void, std::string> {
        // The caller waits for the future, so `work` outlives the job.
        auto done = runtime.run_blocking([&work] { work(); });
        try {
            done.get();
        } catch (const std::exception& e) {
            return std::unexpected(std::string(e.what()));
        }
        return {};
    };
    return services;
}

// The bodies of the rows whose command also takes what the dispatcher does not give: the cloud
// half of a password change, the clock.
namespace commands {
namespace {

CommandResult<std::optional<std::string>> change_password_with_cloud(const std::string& old_password, const std::string& new_password,
                                               SharedVault& state) {
    return vault_change_password(old_password, new_password, state, *make_account_password_change(state));
}

CommandResult<std::string> auto_backup_now_by_system_clock(SharedVault& state) { return auto_backup_now(state); }

}  // namespace
}  // namespace commands

bool bind_vault_commands(CommandBindings& b) {
    bool all = true;
    auto bind = [&](std::string_view name, auto body) { all = b.bind(name, body) && all; };

    all = b.bind_deferred("vault_unlock", unlock_task(shared_runtime())) && all;
    bind("vault_change_password", &commands::change_password_with_cloud);
    bind("vault_lock", &commands::vault_lock);
    bind("vault_setup", &commands::vault_setup);
    bind("vault_reset", &commands::vault_reset);
    bind("vault_is_locked", &commands::vault_is_locked);
    bind("vault_is_initialized", &commands::vault_is_initialized);
    bind("vault_get_setting", &commands::vault_get_setting);
    bind("vault_set_setting", &commands::vault_set_setting);
    bind("get_access_log", &commands::get_access_log);
    bind("clear_access_log", &commands::clear_access_log);

    bind("get_entries", &commands::get_entries_reply);
    bind("get_entries_first", &commands::get_entries_first);
    bind("get_entries_rest", &commands::get_entries_rest);
    bind("get_entry_list_stamp", &commands::get_entry_list_stamp);
    bind("search_entry_ids", &commands::search_entry_ids);
    bind("add_entry", &commands::add_entry);
    bind("update_entry", &commands::update_entry);
    bind("delete_entry", &commands::delete_entry);
    bind("get_password", &commands::get_password);
    bind("get_totp_code", &commands::get_totp_code);
    bind("toggle_favorite", &commands::toggle_favorite);
    bind("mark_entry_used", &commands::mark_entry_used);
    bind("move_entry_category", &commands::move_entry_category);
    bind("get_recent_entries", &commands::get_recent_entries);
    bind("get_categories", &commands::get_categories);
    bind("rename_category", &commands::rename_category);
    bind("delete_category", &commands::delete_category);
    bind("get_all_tags", &commands::get_all_tags);
    bind("get_trash", &commands::get_trash);
    bind("restore_entry", &commands::restore_entry);
    bind("purge_entry", &commands::purge_entry);
    bind("empty_trash", &commands::empty_trash);
    bind("get_password_history", &commands::get_password_history);
    bind("get_history_password", &commands::get_history_password);
    bind("vault_health", &commands::vault_health);
    bind("find_entries_by_url", &commands::find_entries_by_url);
    bind("find_duplicates_by_url", &commands::find_duplicates_by_url);

    bind("export_entries_csv", &commands::export_entries_csv);
    bind("import_entries_csv", &commands::import_entries_csv);
    bind("import_bitwarden", &commands::import_bitwarden);
    bind("import_entries", &commands::import_entries);
    bind("export_encrypted_backup", &commands::export_encrypted_backup);
    bind("import_encrypted_backup", &commands::import_encrypted_backup);
    bind("auto_backup_now", &commands::auto_backup_now_by_system_clock);
    bind("get_auto_backup_config", &commands::get_auto_backup_config);
    bind("set_auto_backup_config", &commands::set_auto_backup_config);
    return all;
}

void bind_vault_background(BackgroundTaskHooks& hooks) {
    hooks.auto_backup_check = [](App& app) { run_auto_backup_pass(app.states().try_get<SharedVault>().get()); };
}

}  // namespace tolvarium
