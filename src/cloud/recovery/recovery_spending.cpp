#include "cloud/recovery/recovery_spending.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cloud/client/reply_json.hpp"
#include "cloud/recovery/recovery_code.hpp"
#include "cloud/recovery/recovery_tasks.hpp"
#include "support/crypto/hashes.hpp"
#include "support/json_text.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

constexpr std::string_view kHashLabel = "tolvarium-recovery-code:";
constexpr const char* kSpentSetting = "recovery_codes_spent";
constexpr std::size_t kSpentKept = 64;

std::vector<std::string> spent_hashes(Vault& vault) {
    std::vector<std::string> hashes;
    auto parsed = json::parse(vault.get_setting(kSpentSetting).value_or("[]"), nullptr, false);
    if (!parsed.is_array()) return hashes;
    for (const auto& hash : parsed) {
        if (hash.is_string()) hashes.push_back(hash.get<std::string>());
    }
    return hashes;
}

}  // namespace

std::string recovery_code_hash(std::string_view code) {
    std::string message(kHashLabel);
    message += normalize_recovery_code(code);
    const Sha256Digest digest =
        sha256({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0f]);
    }
    return hex;
}

CloudResult<void> store_account_recovery_codes(const BackendApi& backend, const std::string& access_token,
                                               const std::vector<std::string>& codes,
                                               const std::vector<RecoveryEntry>& entries, long long key_epoch,
                                               std::string_view action_label) {
    json listed = json::array();
    for (std::size_t n = 0; n < codes.size() && n < entries.size(); ++n) {
        listed.push_back({{"code_hash", recovery_code_hash(codes[n])},
                          {"sealed", {{"wrap", entries[n].wrap}, {"salt", entries[n].salt}}}});
    }
    auto reply = backend.store_recovery_codes(access_token, listed, key_epoch);
    if (reply && !reply->is_success()) {
        const auto refusal = read_reply_json(reply->body);
        if (refusal && refusal->is_object() && text_member(*refusal, "message") == "stale key epoch") {
            return std::unexpected(CloudError::message(kRecoveryCodesNeedCurrentKey));
        }
    }
    if (auto accepted = require_success(std::move(reply), action_label); !accepted) {
        return std::unexpected(accepted.error());
    }
    return {};
}

CloudResult<void> retire_account_recovery_codes(const BackendApi& backend, const std::string& access_token) {
    return store_account_recovery_codes(backend, access_token, {}, {}, 0, "borrar códigos de recuperación");
}

CloudResult<std::size_t> fetch_unspent_recovery_codes(const BackendApi& backend, const std::string& access_token) {
    auto reply = require_success(backend.unspent_recovery_codes(access_token), "contar códigos de recuperación");
    if (!reply) return std::unexpected(reply.error());
    auto count = read_reply_json(reply->body);
    if (!count || !count->is_number_integer() || count->get<long long>() < 0) {
        return std::unexpected(CloudError::server("Respuesta ilegible del recuento de códigos"));
    }
    return static_cast<std::size_t>(count->get<long long>());
}

CloudResult<RecoveryEntry> spend_account_recovery_code(const BackendApi& backend, const std::string& email,
                                                       std::string_view code) {
    // No session: the person asking has lost the master password. The function names no account.
    auto reply = require_success(backend.spend_recovery_code(email, recovery_code_hash(code)),
                                 "uso del código de recuperación");
    if (!reply) return std::unexpected(reply.error());
    auto answer = read_reply_json(reply->body);
    if (!answer) return std::unexpected(CloudError::server(answer.error()));
    const std::string status = answer->is_object() ? text_member(*answer, "status") : "";
    if (status == "ok") {
        const json sealed = answer->value("sealed", json());
        RecoveryEntry record{text_member(sealed, "wrap"), text_member(sealed, "salt")};
        if (record.wrap.empty() || record.salt.empty()) {
            return std::unexpected(CloudError::server("Código de recuperación sin registro"));
        }
        return record;
    }
    if (status == "spent") return std::unexpected(CloudError::message(kRecoveryCodeSpent));
    if (status == "retired") return std::unexpected(CloudError::message(kRecoveryCodeRetired));
    if (status == "too_many") return std::unexpected(CloudError::message(kRecoveryCodeTooManyTries));
    // "none" came from backends that still told an address without codes apart.
    if (status == "wrong" || status == "none") return std::unexpected(CloudError::message(kWrongRecoveryCode));
    return std::unexpected(CloudError::server("Respuesta ilegible del código de recuperación"));
}

void remember_spent_recovery_code(Vault& vault, std::string_view code) {
    std::vector<std::string> hashes = spent_hashes(vault);
    hashes.push_back(recovery_code_hash(code));
    if (hashes.size() > kSpentKept) hashes.erase(hashes.begin(), hashes.end() - kSpentKept);
    (void)vault.set_setting(kSpentSetting, json(hashes).dump());
}

bool recovery_code_was_spent_here(Vault& vault, std::string_view code) {
    const std::vector<std::string> hashes = spent_hashes(vault);
    return std::find(hashes.begin(), hashes.end(), recovery_code_hash(code)) != hashes.end();
}

}  // namespace tolvarium
