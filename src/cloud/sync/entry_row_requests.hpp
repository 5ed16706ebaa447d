#pragma once
// The requests a sync pass sends about the account's rows of vault_entries, each in one function:
// the listing, rows read by id, one row read alone and a change of one row. (New rows go up
// together: new_rows_post.hpp.) They read or change the backend and nothing local.
//
// A request is sent only before the pass's deadline; after it, the function fails with
// kPassTimedOut without sending anything.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/client/backend_client.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/pass_writes.hpp"

namespace tolvarium {

using PassDeadline = std::chrono::steady_clock::time_point;

// Rows asked for per listing page: the backend may answer fewer.
inline constexpr std::size_t kListingPageSize = 1000;

// "401 Unauthorized"; the bare number for a status without a reason phrase here.
std::string status_text(long status);

// Every row the token may see, paged by key (id=gt.{last id}, ordered by id) until an empty
// page, so a row inserted or deleted meanwhile cannot shift a page; an id that comes twice is
// taken once. Fails with the transport's error, "No se pudieron obtener entradas cloud (HTTP {})"
// for a refused page, or the reading error of an unreadable one.
CloudResult<std::vector<CloudEntry>> list_entry_rows(const BackendClient& client, const std::string& access_token,
                                                     PassDeadline deadline);

// The rows with the given ids, a few hundred ids to a request; ids without a row are left out.
CloudResult<std::vector<CloudEntry>> read_entry_rows_by_id(const BackendClient& client,
                                                           const std::string& access_token,
                                                           const std::vector<std::string>& ids,
                                                           PassDeadline deadline);

// The row with this id; none when the backend holds no such row for the token.
CloudResult<std::optional<CloudEntry>> read_entry_row(const BackendClient& client, const std::string& access_token,
                                                      const std::string& cloud_id);

// Sets `body`'s members on the row (return=representation): true when a row took them, false
// when none did. Fails with "{action} falló (HTTP {})" for a refusal and "{action} falló
// (respuesta ilegible)" for an accepted reply that cannot be read, which may have written a row
// all the same (`writes` then turns inexact). The rows it wrote are counted in `writes`.
CloudResult<bool> patch_entry_row(const BackendClient& client, const std::string& access_token,
                                  const std::string& cloud_id, const nlohmann::json& body, std::string_view action,
                                  PassWrites* writes);

}  // namespace tolvarium
