#include "cloud/sync/entry_row_requests.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "cloud/client/reply_json.hpp"
#include "cloud/sync/sync_pass.hpp"

namespace tolvarium {
namespace {

std::string_view reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

bool past(PassDeadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

CloudResult<std::vector<CloudEntry>> read_rows(const CloudResult<HttpResponse>& reply) {
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        return std::unexpected(CloudError::server(
            fmt::format("No se pudieron obtener entradas cloud (HTTP {})", status_text(reply->status))));
    }
    auto rows = parse_cloud_entries(reply->body);
    if (!rows) return std::unexpected(CloudError::server(rows.error()));
    return std::move(*rows);
}

}  // namespace

std::string status_text(long status) {
    const auto reason = reason_phrase(status);
    return reason.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, reason);
}

CloudResult<std::vector<CloudEntry>> list_entry_rows(const BackendApi& backend, const std::string& access_token,
                                                     PassDeadline deadline) {
    std::vector<CloudEntry> all;
    std::unordered_set<std::string> seen;
    std::string last;
    for (;;) {
        if (past(deadline)) return std::unexpected(pass_timed_out());
        auto page = read_rows(backend.list_entries_after(access_token, last));
        if (!page) return std::unexpected(page.error());
        if (page->empty()) return all;
        std::string next = page->back().id;
        for (CloudEntry& row : *page) {
            if (seen.insert(row.id).second) all.push_back(std::move(row));
        }
        // A backend that answers the same last row again would never reach an empty page.
        if (next == last) return all;
        last = std::move(next);
    }
}

CloudResult<std::vector<CloudEntry>> read_entry_rows_by_id(const BackendApi& backend,
                                                           const std::string& access_token,
                                                           const std::vector<std::string>& ids,
                                                           PassDeadline deadline) {
    constexpr std::size_t kIdsPerRequest = 150;  // about 6 KB of query
    std::vector<CloudEntry> all;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerRequest) {
        if (past(deadline)) return std::unexpected(pass_timed_out());
        const std::size_t end = std::min(ids.size(), start + kIdsPerRequest);
        const std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                             ids.begin() + static_cast<std::ptrdiff_t>(end));
        auto page = read_rows(backend.get_entries(access_token, chunk));
        if (!page) return std::unexpected(page.error());
        for (CloudEntry& row : *page) all.push_back(std::move(row));
    }
    return all;
}

CloudResult<std::optional<CloudEntry>> read_entry_row(const BackendApi& backend, const std::string& access_token,
                                                      const std::string& cloud_id) {
    auto rows = read_rows(backend.get_entry(access_token, cloud_id));
    if (!rows) return std::unexpected(rows.error());
    for (CloudEntry& row : *rows) {
        if (row.id == cloud_id) return std::move(row);
    }
    return std::nullopt;
}

CloudResult<bool> patch_entry_row(const BackendApi& backend, const std::string& access_token,
                                  const std::string& cloud_id, const nlohmann::json& body, RowChange change,
                                  PassWrites* writes) {
    auto reply = backend.patch_entry(access_token, cloud_id, body, true);
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        const std::string status = status_text(reply->status);
        return std::unexpected(CloudError::server(change == RowChange::Update
                                                      ? fmt::format("Update falló (HTTP {})", status)
                                                      : fmt::format("Soft-delete falló (HTTP {})", status)));
    }
    // An accepted reply that cannot be read tells neither whether a row took the change: taken
    // for "no row", it would post a live entry a second time or forget a trashed one's row.
    const auto doc = read_reply_list(reply->body);
    if (!doc) {
        if (writes) writes->exact = false;
        return std::unexpected(CloudError::server(change == RowChange::Update ? "Update falló (respuesta ilegible)"
                                                                              : "Soft-delete falló (respuesta ilegible)"));
    }
    if (writes) writes->remote_rows += doc->size();
    return !doc->empty();
}

}  // namespace tolvarium
