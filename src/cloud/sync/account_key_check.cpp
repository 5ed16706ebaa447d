#include "cloud/sync/account_key_check.hpp"

#include <fmt/format.h>

#include "cloud/client/reply_json.hpp"
#include "cloud/client/second_factor_refusal.hpp"
#include "vault/key_check.hpp"

namespace tolvarium {
namespace {

constexpr const char* kUnreadableKeyReply = "Respuesta ilegible al leer la clave de la cuenta";

CloudResult<AccountKeyEpoch> read_reply(const HttpResponse& reply) {
    if (!reply.is_success()) {
        return std::unexpected(
            CloudError::server(fmt::format("No se pudo leer la clave de la cuenta (HTTP {})", reply.status)));
    }
    const auto doc = read_reply_list(reply.body);
    if (!doc) return std::unexpected(CloudError::server(kUnreadableKeyReply));
    if (doc->empty()) return AccountKeyEpoch{};
    const auto& row = (*doc)[0];
    if (!row.is_object() || !row.contains("key_check") || !row["key_check"].is_string()) {
        return std::unexpected(CloudError::server(kUnreadableKeyReply));
    }
    // A backend from before epochs were kept has only the check: that is epoch 1.
    const long long epoch = row.contains("epoch") && row["epoch"].is_number_integer() ? row["epoch"].get<long long>() : 1;
    return AccountKeyEpoch{epoch, row["key_check"].get<std::string>()};
}

nlohmann::json row_body(const std::string& user_id, const std::string& key_check) {
    return {{"key_check", key_check}, {"user_id", user_id}};
}

}  // namespace

CloudResult<AccountKeyEpoch> fetch_account_key_epoch(const BackendApi& backend, const std::string& access_token,
                                                     const std::string& user_id) {
    auto reply = backend.get_key_check(access_token, user_id);
    if (!reply) return std::unexpected(reply.error());
    return read_reply(*reply);
}

CloudResult<std::optional<std::string>> fetch_account_key_check(const BackendApi& backend,
                                                                const std::string& access_token,
                                                                const std::string& user_id) {
    auto current = fetch_account_key_epoch(backend, access_token, user_id);
    if (!current) return std::unexpected(current.error());
    return current->key_check;
}

CloudResult<KeyEpochSwap> swap_account_key_epoch(const BackendApi& backend, const std::string& access_token,
                                                 const AccountKeyEpoch& expected, const std::string& key_check,
                                                 const std::optional<std::string>& previous_key_sealed) {
    nlohmann::json body = {{"p_expected_epoch", expected.epoch},
                           {"p_expected_check", expected.key_check ? nlohmann::json(*expected.key_check) : nullptr},
                           {"p_key_check", key_check},
                           {"p_previous_key_sealed",
                            previous_key_sealed ? nlohmann::json(*previous_key_sealed) : nullptr}};
    auto sent = backend.publish_key_check(access_token, body);
    // The factor was turned on elsewhere after this device signed in: its session is below
    // what the account now needs, and only passing the factor here mends that.
    if (sent && refused_for_second_factor(*sent)) return std::unexpected(CloudError::message(kDeviceNeedsSecondFactor));
    auto reply = require_success(std::move(sent), "clave de la cuenta");
    if (!reply) return std::unexpected(reply.error());
    const auto doc = read_reply_json(reply->body);
    if (!doc || !doc->is_object() || !(*doc)["published"].is_boolean() || !(*doc)["epoch"].is_number_integer()) {
        return std::unexpected(CloudError::server("Respuesta ilegible al guardar la clave de la cuenta"));
    }
    KeyEpochSwap swap;
    swap.published = (*doc)["published"].get<bool>();
    swap.current.epoch = (*doc)["epoch"].get<long long>();
    if (swap.published) {
        swap.current.key_check = key_check;
    } else if (doc->contains("key_check") && (*doc)["key_check"].is_string()) {
        swap.current.key_check = (*doc)["key_check"].get<std::string>();
    }
    return swap;
}

CloudResult<void> publish_account_key_check(const BackendApi& backend, const std::string& access_token,
                                            const std::string& user_id, const std::string& key_check) {
    auto current = fetch_account_key_epoch(backend, access_token, user_id);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!current) return std::unexpected(current.error());
        if (current->key_check == key_check) return {};
        auto swap = swap_account_key_epoch(backend, access_token, *current, key_check, std::nullopt);
        if (!swap) return std::unexpected(swap.error());
        if (swap->published) return {};
        current = swap->current;
    }
    return std::unexpected(CloudError::server("No se pudo guardar la clave de la cuenta"));
}

CloudResult<std::vector<KeyChainLink>> fetch_account_key_chain(const BackendApi& backend,
                                                               const std::string& access_token,
                                                               const std::string& user_id) {
    auto reply = backend.get_key_chain(access_token, user_id);
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        return std::unexpected(
            CloudError::server(fmt::format("No se pudo leer la clave de la cuenta (HTTP {})", reply->status)));
    }
    const auto doc = read_reply_list(reply->body);
    if (!doc) return std::unexpected(CloudError::server(kUnreadableKeyReply));
    std::vector<KeyChainLink> links;
    for (const auto& row : *doc) {
        if (!row.is_object() || !row["epoch"].is_number_integer()) return std::unexpected(CloudError::server(kUnreadableKeyReply));
        KeyChainLink link{row["epoch"].get<long long>(), std::nullopt};
        if (row.contains("previous_key_sealed") && row["previous_key_sealed"].is_string()) {
            link.previous_key_sealed = row["previous_key_sealed"].get<std::string>();
        }
        links.push_back(std::move(link));
    }
    return links;
}

std::vector<SecretKey> older_account_keys(const BackendApi& backend, const std::string& access_token,
                                          const std::string& user_id, const SecretKey& key) {
    auto current = fetch_account_key_epoch(backend, access_token, user_id);
    if (!current || !current->key_check || !key_matches_check(key, *current->key_check)) return {};
    auto links = fetch_account_key_chain(backend, access_token, user_id);
    if (!links) return {};
    return walk_key_chain(key, current->epoch, *links);
}

CloudResult<std::string> adopt_account_key_check(const BackendApi& backend, const std::string& access_token,
                                                 const std::string& user_id, const std::string& own) {
    auto stored = fetch_account_key_check(backend, access_token, user_id);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return **stored;
    auto reply = backend.insert_key_check(access_token, row_body(user_id, own));
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        if (refused_for_second_factor(*reply)) return std::unexpected(CloudError::message(kDeviceNeedsSecondFactor));
        return std::unexpected(
            CloudError::server(fmt::format("No se pudo guardar la clave de la cuenta (HTTP {})", reply->status)));
    }
    // Another device may have written first: what is stored now is what counts.
    stored = fetch_account_key_check(backend, access_token, user_id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(CloudError::server("No se pudo guardar la clave de la cuenta"));
    return **stored;
}

}  // namespace tolvarium
