#pragma once
// What the tests can do to the stand-ins, shared by the library methods and the /__test routes.
// Every function expects the caller to hold `ServiceState::mutex`.

#include "service_state.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace tolvarium::standins {

nlohmann::json control_mailbox(ServiceState& state, const std::string& email);
// {"email","password","user_metadata"?,"confirmed"?} -> the new account's id.
std::expected<std::string, std::string> control_create_user(ServiceState& state, const nlohmann::json& description);
// {"password"|"sha1", "count"}; answers "" or the error.
std::string control_add_breached(ServiceState& state, const nlohmann::json& description);
nlohmann::json control_table_rows(ServiceState& state, const std::string& table);
std::expected<nlohmann::json, std::string> control_insert_row(ServiceState& state, const std::string& table,
                                                              const nlohmann::json& row);
// {"available","version","notes","package","tamper_signature"}; answers "" or the error.
std::string control_configure_feed(ServiceState& state, const nlohmann::json& settings);
// {"pubkey" (Base64 of the public-key file), "pubkey_file", "token", "available", "version",
//  "notes", "manifest_url"}.
nlohmann::json feed_info(ServiceState& state);
// The invitee of the invitation with this token joins its category as "member".
std::expected<nlohmann::json, std::string> control_accept_invitation(ServiceState& state, const std::string& token);
// A few common passwords every start knows as breached.
void seed_breached_corpus(ServiceState& state);
// The current TOTP code of a factor.
std::expected<std::string, std::string> control_totp(ServiceState& state, const std::string& factor_id);

}  // namespace tolvarium::standins
