#pragma once
// The stand-in account API's own tables, kept in the same database as the backend's: the
// account columns it adds to auth.users (which the backend's functions read e-mail addresses
// from) and, in the schema "standins", sessions, tokens, codes, factors, OAuth flows and the
// mailbox. The table API's roles have no access to any of it.

#include <string>

namespace tolvarium::standins {

// The SQL that creates them; applied once per database after the backend's migrations.
const std::string& account_schema_sql();
// Added later, so a kept database made before it gets it on its next start: which address of a
// pending change has confirmed it ("current" or "new"; null before the first confirmation).
const std::string& email_change_confirmation_sql();

}  // namespace tolvarium::standins
