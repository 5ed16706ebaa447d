#include "commands/team_category_commands.hpp"
#include "commands/team_entry_commands.hpp"
#include "commands/team_invitation_commands.hpp"
#include "commands/team_member_commands.hpp"
#include "commands/team_move_local_entry.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/team_entry_input_arg.hpp"

namespace tolvarium {

void bind_team_commands(CommandBindings& bindings) {
    bindings.bind("team_create_category", &commands::team_create_category);
    bindings.bind("team_list_categories", &commands::team_list_categories);
    bindings.bind("team_rename_category", &commands::team_rename_category);
    bindings.bind("team_delete_category", &commands::team_delete_category);
    bindings.bind("team_list_audit_log", &commands::team_list_audit_log);
    bindings.bind("team_add_entry", &commands::team_add_entry);
    bindings.bind("team_update_entry", &commands::team_update_entry);
    bindings.bind("team_delete_entry", &commands::team_delete_entry);
    bindings.bind("team_list_entries", &commands::team_list_entries);
    bindings.bind("team_move_local_entry", &commands::team_move_local_entry);
    bindings.bind("team_list_members", &commands::team_list_members);
    bindings.bind("team_set_member_role", &commands::team_set_member_role);
    bindings.bind("team_remove_member", &commands::team_remove_member);
    bindings.bind("team_leave", &commands::team_leave);
    bindings.bind("team_invite", &commands::team_invite);
    bindings.bind("team_list_invitations", &commands::team_list_invitations);
    bindings.bind("team_revoke_invitation", &commands::team_revoke_invitation);
}

}  // namespace tolvarium
