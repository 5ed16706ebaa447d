#include "commands/auto_backup.hpp"
#include "commands/backup_commands.hpp"
#include "commands/csv_import_export.hpp"
#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_backup_commands(CommandBindings& bindings) {
    bindings.bind("export_entries_csv", &commands::export_entries_csv);
    bindings.bind("import_entries_csv", &commands::import_entries_csv);
    bindings.bind("import_bitwarden", &commands::import_bitwarden);
    bindings.bind("export_encrypted_backup", &commands::export_encrypted_backup);
    bindings.bind("import_encrypted_backup", &commands::import_encrypted_backup);
    bindings.bind("auto_backup_now", +[](SharedVault& state) { return commands::auto_backup_now(state); });
    bindings.bind("get_auto_backup_config", &commands::get_auto_backup_config);
    bindings.bind("set_auto_backup_config", &commands::set_auto_backup_config);
}

void bind_backup_background(BackgroundTaskHooks& hooks) {
    hooks.auto_backup_check = [](App& app) { run_auto_backup_pass(app.states().try_get<SharedVault>().get()); };
}

}  // namespace tolvarium
