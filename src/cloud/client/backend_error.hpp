#pragma once
// map_backend_error: the user's message for a reply the backend refused (status outside
// 200-299), from the error body's message and code and a short Spanish label naming the failed
// action ("inicio de sesión", "refresco de sesión", ...).
//
// The body's message is the first present key of "error_description", "msg", "message",
// "error" (a present key that is not a text gives an empty message); its code is "error_code"
// when it is a text. Known codes and phrases give fixed texts; otherwise
// "Error en {label}: {message or code}", or "Error del servidor ({status}) en {label}.
// Inténtalo de nuevo." when the body says nothing. Never fails: an unreadable body is an empty
// one.

#include <string_view>

#include "support/http/http_client.hpp"
#include "cloud/client/cloud_error.hpp"

namespace tolvarium {

// Always CloudError::Message.
CloudError map_backend_error(const HttpResponse& refused, std::string_view action_label);

// The same for a refusal of the table API, whose requests carry no account password: a reply
// that names a password anyway (the table "password_sends", a column) never reads as the
// weak-password text.
CloudError map_table_error(const HttpResponse& refused, std::string_view action_label);

}  // namespace tolvarium
