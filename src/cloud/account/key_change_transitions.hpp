#pragma once
// The stage of a master-password change kept in the vault file (key_change_journal.hpp) moves
// only through this table: for each stage and each event, the one function that performs the
// transition. Nothing else writes the stage, so a stage is never skipped or undone by a path
// that forgot one of the others.
//
//   stage \ event     LocalKeyReplaced   AccountFollowed   FileBroughtUnderKey   RekeyingPassClean  ChangeOvertaken
//   None              -> AccountPending  stays             -> UploadPending      stays              stays
//   AccountPending    stays              -> UploadPending  stays                 stays              -> None
//   UploadPending     -> AccountPending  stays             stays                 -> None            stays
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
    ChangeOvertaken,      // this device's unfinished change was overtaken by a newer one made elsewhere:
                          // the journal is void, and the file is brought under the account's key next
};

inline constexpr std::array<KeyChangeStage, 3> kKeyChangeStages = {KeyChangeStage::None, KeyChangeStage::AccountPending,
                                                                   KeyChangeStage::UploadPending};
inline constexpr std::array<KeyChangeEvent, 5> kKeyChangeEvents = {
    KeyChangeEvent::LocalKeyReplaced, KeyChangeEvent::AccountFollowed, KeyChangeEvent::FileBroughtUnderKey,
    KeyChangeEvent::RekeyingPassClean, KeyChangeEvent::ChangeOvertaken};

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

// advance_key_change of `event`, as the step a re-encryption runs inside its own transaction
// (vault/key_change_journal.hpp).
KeyChangeJournalStep key_change_step(KeyChangeEvent event);

// What an account's vault file is, at the moment a key the person typed is about to open it: the
// other half of the same decision, read off the file (does its verifier take the key; is this
// device's own change unfinished) and the account (is the key its current one; none when the
// account has no key yet or could not be asked).
//
//   file takes key  own change unfinished  key is the account's   standing
//   yes             no                     yes / unknown          Current
//   yes             no                     no                     OlderPassword
//   yes             yes                    yes / unknown          OwnChangeUnfinished
//   yes             yes                    no                     OlderPassword
//   no              no                     yes / unknown          Behind
//   no              no                     no                     OlderPassword
//   no              yes                    yes                    OwnChangeOvertaken
//   no              yes                    no / unknown           NotThisDevicesKey
enum class FileStanding {
    Current,              // nothing to bring forward
    Behind,               // under an older key of the account: every entry brought forward through the chain
    OwnChangeUnfinished,  // this device's change, the account at its key: the account password follows it
    OwnChangeOvertaken,   // this device's change, overtaken elsewhere: the journal is void (ChangeOvertaken) and
                          // the file is brought forward from the overtaken key through the chain
    OlderPassword,        // a password the account has moved on from: nothing opens; the newest one is asked for
    NotThisDevicesKey,    // neither this device's own new key nor the account's: nothing opens
};

FileStanding file_standing(bool file_takes_key, bool own_change_unfinished, std::optional<bool> key_is_accounts);

}  // namespace tolvarium
