#pragma once
// An account's move to another address, as the account API runs it: PUT /user with a new address
// keeps it aside (users.new_email) and mails a code to it and, while the service's secure change
// is on (its default), a second code to the current address. POST /verify type "email_change"
// takes either code with the address it was mailed to; the first of two answers 200 with the
// service's "Confirmation link accepted..." message and no session, and only the second moves
// the account. A new request replaces the codes of an earlier one.
//
// Every function here expects the caller to hold `ServiceState::mutex`.

#include "auth_accounts.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tolvarium::standins {

// Records `new_email` as the account's pending address and mails its codes; a refusal (the
// addresses' mail limits) changes nothing.
std::optional<AuthRefusal> start_email_change(ServiceState& state, const nlohmann::json& user, const std::string& new_email);

// The check of a code of a pending change mailed to `email`; writes the reply.
void verify_email_change(ServiceState& state, const std::string& email, const std::string& code, httplib::Response& res);

}  // namespace tolvarium::standins
