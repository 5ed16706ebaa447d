#pragma once
// New rows of vault_entries posted together: one request with an array body carries a few
// hundred rows, and the reply (return=representation) names each row the backend created. The
// backend creates all of a request's rows or none, so one refused row refuses its whole batch.
//
// Every body of one request has the same members (the backend takes the array's columns from
// them and refuses a batch whose objects differ).

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// Rows per request: a 10 000-entry import goes up in a few dozen requests, and no request body
// grows past about a megabyte.
inline constexpr std::size_t kNewRowsPerRequest = 400;

struct NewRowsReply {
    std::unordered_set<std::string> created;  // the ids of the rows the reply says were created
    std::optional<CloudError> refused;        // "Insert falló (HTTP {})": the backend refused the batch
};

// Fails with the transport's error, or with "No se recibió cloud_id tras insert" for an accepted
// reply that is not a list of rows.
CloudResult<NewRowsReply> post_new_rows(const BackendApi& backend, const std::string& access_token,
                                                           const std::vector<nlohmann::json>& bodies,
                                                           std::string (*status_text)(long status));

}  // namespace tolvarium
