#pragma once
// The journal of an account's master-password change, kept in the vault file itself so that a
// change cut short by a crash, a kill or a lost reply can be finished later.
//
// A change of an account's key has three halves that no single transaction can hold: the local
// re-encryption (this file), the account's password and key check value (the backend), and the
// remote rows (the pass that follows). The stage is written in the same transaction as the local
// re-encryption and moves forward only after the next half is done:
//   AccountPending: the file is under the new key; the account still has to follow. No pass may
//                   run and no backend check may install another key over this file.
//   UploadPending:  the account follows; remote rows may still be under the previous key, so a
//                   pass uploads every entry whose remote copy does not open under this key.
//   None:           nothing left to finish.
// The journal holds no password, key or secret: finishing needs the new password, which the
// next unlock brings.

#include <functional>

#include "vault/sqlite.hpp"

namespace tolvarium {

enum class KeyChangeStage { None, AccountPending, UploadPending };

// None also when the setting cannot be read.
KeyChangeStage read_key_change_stage(Connection& conn);

// None removes the record. Inside the caller's transaction when it holds one. Only the key
// change's transition table (cloud/account/key_change_transitions.hpp) calls it
// (scripts/check-layers keeps it so).
DbResult<void> write_key_change_stage(Connection& conn, KeyChangeStage stage);

// A move of the stage made inside another transaction (a re-encryption's), handed in by whoever
// asks for that transaction: the vault writes no stage of its own.
using KeyChangeJournalStep = std::function<DbResult<void>(Connection&)>;

}  // namespace tolvarium
