#pragma once
// The account's second factors on the backend's factor endpoints (account API, the session's
// access token as bearer): enrol, challenge, verify and remove, and the list for the panel.
//
// Each operation first obtains a usable token with with_mfa_session and fails with its text.
// A factor id goes into the path as one percent-encoded segment (dots included), so no id can
// name another route. A refusal is map_backend_error with the request's label; a 2xx body that
// is not JSON is a Server error with the reader's text. The Vault lock is taken only for short
// local steps, never across a request; the caller must not hold it.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/auth/mfa_factors.hpp"

namespace tolvarium {

class SharedVault;

// POST /factors {factor_type, friendly_name ("Tolvarium Phone 2FA" for exactly "phone", else
// "Tolvarium 2FA"), issuer "Tolvarium", phone (whenever given, even empty)}. The reply as it
// came. Label "activar 2FA".
std::expected<nlohmann::json, std::string> enroll_mfa_factor(SharedVault& state, const std::string& factor_type,
                                                             const std::optional<std::string>& phone);

// POST /factors/{id}/challenge without a body: the reply's text `id` (empty accepted), else the
// Server error "MFA challenge sin ID". Label "crear challenge MFA".
std::expected<std::string, std::string> create_mfa_challenge(SharedVault& state, const std::string& factor_id);

// POST /factors/{id}/verify {challenge_id, code} (unchanged). The reply's text access_token
// (else the Server error "MFA verify sin access_token") replaces the held session's access
// token, in the same holding of the lock as the access-log row `access_log_event` (empty
// detail) and, when named, telemetry feature_used `telemetry_name`. Nothing is written to the
// settings: the refresh token stays the sign-in's. When the session the code was sent for is
// gone by then (sign-out, lock, another account) nothing changes and the answer is "No hay
// sesión cloud activa". A refusal (label "verificar código 2FA") changes nothing.
std::expected<void, std::string> mfa_verify(SharedVault& state, const std::string& factor_id,
                                            const std::string& challenge_id, const std::string& code,
                                            std::string_view access_log_event,
                                            std::optional<std::string_view> telemetry_name);

// DELETE /factors/{id} (the 2xx body is not read); then access log mfa_unenrolled and
// telemetry feature_used "mfa_unenrolled". Label "desactivar 2FA".
std::expected<void, std::string> unenroll_mfa_factor(SharedVault& state, const std::string& factor_id);

// list_mfa_factors with the session's token: a refused or unreadable list is empty, a request
// that got no reply fails.
std::expected<std::vector<MfaFactor>, std::string> list_account_factors(SharedVault& state);

}  // namespace tolvarium
