#include "cloud/team/team_requests.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "cloud/client/reply_json.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/base64.hpp"
#include "support/http/percent_encoding.hpp"
#include "support/crypto/secure_random.hpp"
#include "support/rfc3339.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

CloudResult<std::string> fetch_current_user_id(const BackendApi& backend, const std::string& access_token) {
    auto reply = backend.get_user(access_token);
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) return std::unexpected(CloudError::message("No autenticado"));
    auto read = read_reply_json(reply->body);
    if (!read) return std::unexpected(CloudError::server(read.error()));
    const nlohmann::json& user = *read;
    if (user.is_object() && user.contains("id") && user["id"].is_string()) return user["id"].get<std::string>();
    return std::unexpected(CloudError::message("No se pudo obtener user_id"));
}

CloudResult<std::array<std::uint8_t, 32>> decode_team_key(std::string_view key_text) {
    auto bytes = base64_decode(key_text);
    if (!bytes) return std::unexpected(CloudError::crypto(bytes.error()));
    if (bytes->size() != 32) return std::unexpected(CloudError::crypto("enc_key inválida: longitud incorrecta"));
    std::array<std::uint8_t, 32> key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string make_team_key_text() {
    std::array<std::uint8_t, 32> key{};
    fill_random(key);
    return base64_encode(key);
}

std::string read_json_string(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return "";
    auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return "";
    return found->get<std::string>();
}

std::string filter_value(std::string_view value) { return percent_encode(value); }

CloudResult<nlohmann::json> returned_rows(const HttpResponse& accepted) {
    auto rows = read_reply_list(accepted.body);
    if (!rows) return std::unexpected(CloudError::server(rows.error()));
    return std::move(*rows);
}

CloudResult<nlohmann::json> last_returned_row(const HttpResponse& accepted, std::string_view when_empty) {
    auto rows = returned_rows(accepted);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(CloudError::server(std::string(when_empty)));
    return rows->back();
}

CloudResult<nlohmann::json> require_changed_row(const HttpResponse& accepted, std::string_view refusal) {
    auto rows = returned_rows(accepted);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::unexpected(CloudError::message(std::string(refusal)));
    return rows->front();
}

CloudResult<nlohmann::json> require_change(BackendReply reply, std::string_view action_label,
                                           std::string_view none_changed) {
    reply = require_table_success(std::move(reply), action_label);
    if (!reply) return std::unexpected(reply.error());
    return require_changed_row(*reply, none_changed);
}

nlohmann::json list_rows(const HttpResponse& reply) {
    if (!reply.is_success()) return nlohmann::json::array();
    auto rows = read_reply_list(reply.body);
    return rows ? std::move(*rows) : nlohmann::json::array();
}

CloudResult<nlohmann::json> read_list_reply(CloudResult<HttpResponse> reply, std::string_view action_label) {
    auto accepted = require_table_success(std::move(reply), action_label);
    if (!accepted) return std::unexpected(accepted.error());
    return returned_rows(*accepted);
}

CloudResult<nlohmann::json> fetch_all_pages(const PageRequest& request_page, std::string_view action_label) {
    auto all = nlohmann::json::array();
    std::unordered_set<std::string> seen;
    std::string last;
    for (;;) {
        auto page = read_list_reply(request_page(last), action_label);
        if (!page) return std::unexpected(page.error());
        if (page->empty()) return all;
        std::string next = read_json_string(page->back(), "id");
        if (next.empty()) return std::unexpected(CloudError::server("Fila sin id en la lista"));
        for (auto& row : *page) {
            if (seen.insert(read_json_string(row, "id")).second) all.push_back(std::move(row));
        }
        // A backend that answers the same last row again would never reach an empty page.
        if (next == last) return all;
        last = std::move(next);
    }
}

CloudResult<nlohmann::json> fetch_category_rows(const BackendApi& backend, const std::string& access_token,
                                                TeamCategoryTable table, const std::string& category_id,
                                                std::string_view action_label) {
    return fetch_all_pages(
        [&](const std::string& after) { return backend.team_rows_after(access_token, table, category_id, after); },
        action_label);
}

void sort_by_time(nlohmann::json& rows, std::string_view time_column, bool newest_first) {
    auto key = [time_column](const nlohmann::json& row) {
        return std::pair(parse_rfc3339(read_json_string(row, time_column)), read_json_string(row, "id"));
    };
    if (!rows.is_array()) return;
    auto& items = rows.get_ref<nlohmann::json::array_t&>();
    std::stable_sort(items.begin(), items.end(), [&](const nlohmann::json& a, const nlohmann::json& b) {
        return newest_first ? key(b) < key(a) : key(a) < key(b);
    });
}

void track_team_change(SharedVault& state, std::string_view name, nlohmann::json extra) {
    extra["name"] = name;
    auto vault = state.lock();
    track_event(*vault, "feature_used", std::move(extra));
}

}  // namespace tolvarium
