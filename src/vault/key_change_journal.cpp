#include "vault/key_change_journal.hpp"

#include <string_view>

#include "vault/settings.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kJournalSetting = "key_change_pending";
constexpr std::string_view kAccountPending = "account";
constexpr std::string_view kUploadPending = "upload";

}  // namespace

KeyChangeStage read_key_change_stage(Connection& conn) {
    const auto value = read_setting(conn, kJournalSetting);
    if (!value) return KeyChangeStage::None;
    if (*value == kAccountPending) return KeyChangeStage::AccountPending;
    if (*value == kUploadPending) return KeyChangeStage::UploadPending;
    return KeyChangeStage::None;
}

DbResult<void> write_key_change_stage(Connection& conn, KeyChangeStage stage) {
    switch (stage) {
        case KeyChangeStage::AccountPending: return write_setting(conn, kJournalSetting, kAccountPending);
        case KeyChangeStage::UploadPending: return write_setting(conn, kJournalSetting, kUploadPending);
        case KeyChangeStage::None: break;
    }
    return remove_setting(conn, kJournalSetting);
}

}  // namespace tolvarium
