#pragma once
// The two steps every e-mailed code goes through on the account API, shared by registration, the
// password reset and the e-mail change: asking the backend to mail a code, and checking the code
// the user typed.
// Both are sent without a session (only the anonymous key); neither takes a lock.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/client/backend_api.hpp"
#include "cloud/client/token_response.hpp"

namespace tolvarium {

// POST /otp with `body`. A 5xx answer and a 429 (the service mails an address once a minute
// and a bounded number an hour: nothing went) are failures (map_backend_error with `label`); any
// other status counts as sent, so the answer tells nobody whether the address has an account.
CloudResult<void> request_mailed_code(const BackendApi& backend, const nlohmann::json& body, std::string_view label);
// The same for a password reset's code, through POST /recover with `body`.
CloudResult<void> request_recovery_mail(const BackendApi& backend, const nlohmann::json& body, std::string_view label);

// POST /verify {email, token: `code` trimmed, type}; the 2xx reply unread, for the checks whose
// answer is not a session (an e-mail change may answer a message alone). A refusal is
// map_backend_error ("verificación del código").
CloudResult<HttpResponse> send_code_check(const BackendApi& backend, const std::string& email, std::string_view code,
                                          std::string_view type);

// send_code_check, its reply read as a session. A refusal is map_backend_error
// ("verificación del código"); an unreadable 2xx reply a Server error "Respuesta inesperada de
// Supabase: {}" with the reader's text. `email` is sent as given (callers normalise it).
CloudResult<TokenResponse> check_mailed_code(const BackendApi& backend, const std::string& email,
                                             std::string_view code, std::string_view type);

}  // namespace tolvarium
