#include "cloud/account/key_change_transitions.hpp"

namespace tolvarium {
namespace {

using Perform = DbResult<KeyChangeStage> (*)(Connection&, KeyChangeStage from);

// The transitions, one function each; the only writers of the stage.
DbResult<KeyChangeStage> enter_account_pending(Connection& conn, KeyChangeStage) {
    if (auto r = write_key_change_stage(conn, KeyChangeStage::AccountPending); !r) return std::unexpected(r.error());
    return KeyChangeStage::AccountPending;
}
DbResult<KeyChangeStage> enter_upload_pending(Connection& conn, KeyChangeStage) {
    if (auto r = write_key_change_stage(conn, KeyChangeStage::UploadPending); !r) return std::unexpected(r.error());
    return KeyChangeStage::UploadPending;
}
DbResult<KeyChangeStage> finish_key_change(Connection& conn, KeyChangeStage) {
    if (auto r = write_key_change_stage(conn, KeyChangeStage::None); !r) return std::unexpected(r.error());
    return KeyChangeStage::None;
}
DbResult<KeyChangeStage> void_key_change(Connection& conn, KeyChangeStage) {
    if (auto r = write_key_change_stage(conn, KeyChangeStage::None); !r) return std::unexpected(r.error());
    return KeyChangeStage::None;
}
DbResult<KeyChangeStage> refuse_transition(Connection&, KeyChangeStage from) { return from; }

struct Cell {
    std::string_view name;
    std::optional<KeyChangeStage> to;
    Perform perform;
};

constexpr Cell kAccountPendingCell{"enter_account_pending", KeyChangeStage::AccountPending, enter_account_pending};
constexpr Cell kUploadPendingCell{"enter_upload_pending", KeyChangeStage::UploadPending, enter_upload_pending};
constexpr Cell kFinishCell{"finish_key_change", KeyChangeStage::None, finish_key_change};
constexpr Cell kVoidCell{"void_key_change", KeyChangeStage::None, void_key_change};
constexpr Cell kRefuseCell{"refuse_transition", std::nullopt, refuse_transition};

// Rows by stage (None, AccountPending, UploadPending), columns by event in declaration order.
constexpr Cell kTable[3][5] = {
    {kAccountPendingCell, kRefuseCell, kUploadPendingCell, kRefuseCell, kRefuseCell},
    {kRefuseCell, kUploadPendingCell, kRefuseCell, kRefuseCell, kVoidCell},
    {kAccountPendingCell, kRefuseCell, kRefuseCell, kFinishCell, kRefuseCell},
};

const Cell& cell(KeyChangeStage from, KeyChangeEvent event) {
    return kTable[static_cast<int>(from)][static_cast<int>(event)];
}

}  // namespace

KeyChangeTransition key_change_transition(KeyChangeStage from, KeyChangeEvent event) {
    const Cell& c = cell(from, event);
    return {c.name, c.to};
}

std::optional<KeyChangeStage> stage_after(KeyChangeStage from, KeyChangeEvent event) { return cell(from, event).to; }

DbResult<KeyChangeStage> advance_key_change(Connection& conn, KeyChangeEvent event) {
    const KeyChangeStage from = read_key_change_stage(conn);
    return cell(from, event).perform(conn, from);
}

KeyChangeJournalStep key_change_step(KeyChangeEvent event) {
    return [event](Connection& conn) -> DbResult<void> {
        if (auto moved = advance_key_change(conn, event); !moved) return std::unexpected(moved.error());
        return {};
    };
}

FileStanding file_standing(bool file_takes_key, bool own_change_unfinished, std::optional<bool> key_is_accounts) {
    const bool moved_on = key_is_accounts == false;
    if (file_takes_key) {
        if (moved_on) return FileStanding::OlderPassword;
        return own_change_unfinished ? FileStanding::OwnChangeUnfinished : FileStanding::Current;
    }
    if (!own_change_unfinished) return moved_on ? FileStanding::OlderPassword : FileStanding::Behind;
    return key_is_accounts == true ? FileStanding::OwnChangeOvertaken : FileStanding::NotThisDevicesKey;
}

}  // namespace tolvarium
