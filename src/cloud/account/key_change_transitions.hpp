#pragma once
// The stage of a master-password change kept in the vault file (key_change_journal.hpp) moves
// only through this table: for each stage and each event, the one function that performs the
// transition. Nothing else writes the stage, so a stage is never skipped or undone by a path
// that forgot one of the others.
//
//   stage \ event     LocalKeyReplaced   AccountFollowed   FileBroughtUnderKey   RekeyingPassClean
//   None              -> AccountPending  stays             -> UploadPending      stays
//   AccountPending    stays              -> UploadPending  stays                 stays
//   UploadPending     -> AccountPending  stays             stays                 -> None
//
// "stays" is a refusal: the event does not belong to that stage (an account that followed a
// change nobody made, a clean re-keying pass while the account is still to follow) and nothing is
// written. LocalKeyReplaced is written inside the re-encryption's own transaction: the caller
// asks the table for the stage to write there (stage_after).
//
// Caller holds the Vault lock (or owns the connection, as a sync pass does).

#include <array>
#include <optional>
#include <string_view>

#include "vault/key_change_journal.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

enum class KeyChangeEvent {
    LocalKeyReplaced,     // this device re-encrypted its file under the new key of its own change
    AccountFollowed,      // the account's password now follows that key
    FileBroughtUnderKey,  // the file took over a key the account moved to (another device's change)
    RekeyingPassClean,    // a pass under the new key ended without a failed entry
};

inline constexpr std::array<KeyChangeStage, 3> kKeyChangeStages = {KeyChangeStage::None, KeyChangeStage::AccountPending,
                                                                   KeyChangeStage::UploadPending};
inline constexpr std::array<KeyChangeEvent, 4> kKeyChangeEvents = {
    KeyChangeEvent::LocalKeyReplaced, KeyChangeEvent::AccountFollowed, KeyChangeEvent::FileBroughtUnderKey,
    KeyChangeEvent::RekeyingPassClean};

// One cell of the table: the function's name and the stage it leaves (none: a refusal).
struct KeyChangeTransition {
    std::string_view performed_by;
    std::optional<KeyChangeStage> to;
};

KeyChangeTransition key_change_transition(KeyChangeStage from, KeyChangeEvent event);

// The stage the event leads to from `from`, or none when the table refuses it.
std::optional<KeyChangeStage> stage_after(KeyChangeStage from, KeyChangeEvent event);

// Reads the stage, applies the table's function and answers the stage left (the old one on a
// refusal, which writes nothing). Inside the caller's transaction when it holds one.
DbResult<KeyChangeStage> advance_key_change(Connection& conn, KeyChangeEvent event);

}  // namespace tolvarium
