#include "commands/auto_backup_failure.hpp"

#include <algorithm>

#include "support/logging.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

nlohmann::ordered_json to_json(const AutoBackupFailure& failure) {
    nlohmann::ordered_json out;
    out["kind"] = failure.kind;
    out["detail"] = failure.detail;
    out["since"] = failure.since;
    out["attempts"] = failure.attempts;
    out["next_attempt"] = failure.next_attempt;
    return out;
}

std::optional<AutoBackupFailure> read_auto_backup_failure(Vault& vault) {
    const auto stored = vault.get_setting(kAutoBackupFailureSetting);
    if (!stored) return std::nullopt;
    const auto value = nlohmann::json::parse(*stored, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto kind = string_member(value, "kind");
    auto detail = string_member(value, "detail");
    auto since = string_member(value, "since");
    auto next_attempt = string_member(value, "next_attempt");
    const auto attempts = value.find("attempts");
    if (!kind || !detail || !since || !next_attempt || attempts == value.end() || !attempts->is_number_unsigned()) {
        return std::nullopt;
    }
    return AutoBackupFailure{std::move(*kind), std::move(*detail), std::move(*since),
                             attempts->get<std::uint32_t>(), std::move(*next_attempt)};
}

std::chrono::seconds auto_backup_retry_wait(std::uint32_t attempts) {
    std::chrono::seconds wait = kFirstAutoBackupRetry;
    for (std::uint32_t i = 1; i < attempts && wait < kLongestAutoBackupRetry; ++i) wait *= 2;
    return std::min(wait, kLongestAutoBackupRetry);
}

void record_auto_backup_failure(Vault& vault, std::string_view kind, std::string_view detail, SystemTime now) {
    const auto previous = read_auto_backup_failure(vault);
    if (!previous || previous->kind != kind) vault.log_access("auto_backup_error", detail);
    AutoBackupFailure failure;
    failure.kind = std::string(kind);
    failure.detail = std::string(detail);
    failure.since = previous ? previous->since : format_rfc3339_utc(now);
    failure.attempts = previous ? previous->attempts + 1 : 1;
    failure.next_attempt = format_rfc3339_utc(now + auto_backup_retry_wait(failure.attempts));
    if (auto stored = vault.set_setting(kAutoBackupFailureSetting, to_json(failure).dump()); !stored) {
        module_logger("auto_backup")->warn("could not record the automatic backup's failure: {}", stored.error().text());
    }
}

void clear_auto_backup_failure(Vault& vault) { (void)vault.delete_setting(kAutoBackupFailureSetting); }

bool auto_backup_waits_after_failure(Vault& vault, SystemTime now) {
    const auto failure = read_auto_backup_failure(vault);
    if (!failure) return false;
    const auto next = parse_rfc3339(failure->next_attempt);
    return next && now < *next;
}

}  // namespace tolvarium
