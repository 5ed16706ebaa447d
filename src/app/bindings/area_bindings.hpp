#pragma once
// Where every area binds its command bodies and its background work. Each area keeps one file,
// app/bindings/<area>_bindings.cpp, with one function below; all_bindings.cpp calls them all.
//
// To bind a command: add `bindings.bind("name", &body);` to the area's function (see
// app/dispatch/bindings.hpp for the body's parameter rules). To start background work: set the
// area's hook in BackgroundTaskHooks (app/shell/background_tasks.hpp) in its
// bind_<area>_background function. A new area adds its two declarations here and one line each
// to bind_all_commands and bind_all_background_tasks.

#include "app/dispatch/bindings.hpp"
#include "app/shell/background_tasks.hpp"

namespace tolvarium {

// Window services, the quick-access shortcut.
void bind_shell_commands(CommandBindings& bindings);
// The extension token commands; the extension's loopback service.
void bind_browser_ext_commands(CommandBindings& bindings);
void bind_browser_ext_background(BackgroundTaskHooks& hooks);
// The vault, entries, import/export and backups (false when a body could not be bound); the
// automatic-backup pass (the shell runs it every 300 s).
bool bind_vault_commands(CommandBindings& bindings);
void bind_vault_background(BackgroundTaskHooks& hooks);
// Passwords, passphrases and the strength meter.
void bind_generator_commands(CommandBindings& bindings);

// The cloud account: unlock through the stored session, sign-in, sign-out, registration,
// password reset and e-mail change, second factors, profile and avatar, the stored session's
// e-mail, and the account side of a master-password change; the session refresh loop.
void bind_cloud_commands(CommandBindings& bindings);
void bind_cloud_background(BackgroundTaskHooks& hooks);

// The browser sign-in: start, await the loopback callback, open the account's vault.
void bind_oauth_commands(CommandBindings& bindings);

// Team categories, their entries, members, invitations and audit log (all on the backend), and
// moving a local entry into a category.
void bind_team_commands(CommandBindings& bindings);

// The entry synchronisation: trigger_sync, get_sync_status, the pass that ends a sign-in, the
// telemetry sender; the periodic pass.
void bind_sync_commands(CommandBindings& bindings);
void bind_sync_background(BackgroundTaskHooks& hooks);

// Recovery codes, sends, the breached-password check and Discord linking.
void bind_online_commands(CommandBindings& bindings);

// Every area's commands, into `bindings`.
void bind_all_commands(CommandBindings& bindings);
// Every area's background work, into `hooks`.
void bind_all_background_tasks(BackgroundTaskHooks& hooks);

}  // namespace tolvarium
