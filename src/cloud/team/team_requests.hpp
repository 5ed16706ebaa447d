#pragma once
// What every team command shares: its own account id, the category key, reading texts out of
// reply rows, filter values, the rows a change returned, and the telemetry of a change.
//
// The client checks no role: the backend's policies decide, and a change they filter to no row
// comes back as an accepted reply with no row in it. Every change therefore asks for the changed
// rows (`Prefer: return=representation`) and fails through require_changed_row when none came,
// so a refusal is never reported as success.

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

struct SharedVault;

// GET /auth/v1/user: the token's account id. "No autenticado" when refused, a Server error when
// the body does not read, "No se pudo obtener user_id" when it has no text "id".
CloudResult<std::string> fetch_current_user_id(const BackendApi& backend, const std::string& access_token);

// The 32-byte category key from its padded standard Base64 text; Crypto errors: the decoder's
// description, or "enc_key inválida: longitud incorrecta".
CloudResult<std::array<std::uint8_t, 32>> decode_team_key(std::string_view key_text);

// A fresh category key as padded standard Base64 (44 characters).
std::string make_team_key_text();

// The text under `key` of a JSON object, or "" for anything else.
std::string read_json_string(const nlohmann::json& value, std::string_view key);

// An id or address placed into a table filter, percent-encoded so it can add no filter.
std::string filter_value(std::string_view value);

// The stored rows of an accepted reply (its JSON array); a Server error with the reader's text
// when the body is no JSON array.
CloudResult<nlohmann::json> returned_rows(const HttpResponse& accepted);

// The last returned row; `when_empty` as a Server error when the array is empty.
CloudResult<nlohmann::json> last_returned_row(const HttpResponse& accepted, std::string_view when_empty);

// The first changed row of an accepted change; Message error `refusal` when no row came back
// (the policies filtered the change away, or the id matched nothing).
CloudResult<nlohmann::json> require_changed_row(const HttpResponse& accepted, std::string_view refusal);

// The first row a change that must reach one returned (its reply asked for the changed rows). A
// refusal is map_table_error with `action_label`; an accepted reply with no row is the Message
// error `none_changed`.
CloudResult<nlohmann::json> require_change(BackendReply reply, std::string_view action_label,
                                           std::string_view none_changed);

// A JSON array reply of a list, or an empty array when it was refused or unreadable.
nlohmann::json list_rows(const HttpResponse& reply);

// The rows a backend's list reply holds: a refusal is map_backend_error with `action_label`, an
// accepted reply that is no JSON array a Server error with the reader's text. A list never
// passes an outage or an error page off as "no rows".
CloudResult<nlohmann::json> read_list_reply(CloudResult<HttpResponse> reply, std::string_view action_label);

// One keyset page of a list: up to kTeamPageSize rows in id order after the given id ("" for the
// first page).
using PageRequest = std::function<BackendReply(const std::string& after_id)>;

// Every row of a list, read by key: each page asks for the ids after the last one seen, until a
// page comes back empty. A row inserted or deleted between two pages shifts no page, so no row
// that stays is skipped; a short page is read on from. Fails as read_list_reply does, on any
// page, and with a Server error when a row carries no text `id` to go on from.
CloudResult<nlohmann::json> fetch_all_pages(const PageRequest& request_page, std::string_view action_label);

// fetch_all_pages of the rows of `table` in one category.
CloudResult<nlohmann::json> fetch_category_rows(const BackendApi& backend, const std::string& access_token,
                                                TeamCategoryTable table, const std::string& category_id,
                                                std::string_view action_label);

// Orders rows read by key the way a list shows them: by the time in `time_column` (oldest first,
// or newest first), then by `id` in the same direction; a time that does not read sorts as the
// earliest.
void sort_by_time(nlohmann::json& rows, std::string_view time_column, bool newest_first = false);

// feature_used with `name` (and `extra` properties), taken under the Vault lock.
void track_team_change(SharedVault& state, std::string_view name, nlohmann::json extra = nlohmann::json::object());

}  // namespace tolvarium
