#pragma once
// The signed-in account's in-memory state: one Account per vault state, built with it on first
// use (SharedVault::attached) and destroyed with it, so the program has one from its start and
// each test one of its own. Nothing of it is stored; a crash forgets it all, which each field
// below allows for.
//
// Locks: each field names the mutex that guards it. Each of those is taken alone and held only
// for the field's own reading or writing: never across a network call, and never while the
// holder then waits for the Vault lock (a field's mutex may be taken with the Vault lock held,
// never the other way round), so no two of them can deadlock.
//
// Invariant: a key kept here (the waiting sign-in's, the key held aside) is wiped when it is
// replaced, taken or dropped, and with the Account.

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/account/pending_change_sign_in.hpp"
#include "cloud/account/session_token.hpp"
#include "cloud/account/sign_in_pass.hpp"
#include "cloud/account/waiting_reset.hpp"
#include "cloud/account/waiting_sign_in.hpp"
#include "cloud/client/backend_api.hpp"
#include "cloud/client/cloud_error.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "vault/secret_key.hpp"
#include "vault/vault.hpp"

namespace tolvarium {


// The previous key of a file whose account moved to a newer one (held_previous_key.hpp).
struct HeldPreviousKey {
    std::string file;
    std::optional<SecretKey> key;
    std::chrono::steady_clock::time_point since;
};

struct Account {
    // The sign-in waiting for its second factor (pending_second_factor.hpp). Lock: waiting_mutex,
    // never held while the Vault lock is taken.
    std::mutex waiting_mutex;
    std::optional<WaitingSignIn> waiting_sign_in;

    // The reset waiting for its second factor (password_reset.hpp). Lock: reset_mutex.
    std::mutex reset_mutex;
    std::optional<WaitingReset> waiting_reset;

    // The session of a sign-in that found another device's change unfinished
    // (pending_key_change.hpp). Lock: pending_change_mutex.
    std::mutex pending_change_mutex;
    std::optional<PendingChangeSignIn> pending_change;

    // The token refresh in flight, valid while one runs (token_refresh.hpp). Lock: refresh_mutex.
    std::mutex refresh_mutex;
    std::shared_future<CloudResult<void>> refresh_outcome;

    // Key generation before an unlock -> after it, the newest moves only
    // (sign_in_cancellation.hpp). Lock: moves_mutex, may be taken with the Vault lock held.
    std::mutex moves_mutex;
    std::map<std::uint64_t, std::uint64_t> unlock_moves;

    // The key held aside (held_previous_key.hpp). Lock: held_key_mutex.
    std::mutex held_key_mutex;
    HeldPreviousKey held_key;

    // The recovery records in use by a running recovery (recovery_record_hold.hpp).
    // Lock: records_mutex, may be taken with the Vault lock held.
    std::mutex records_mutex;
    std::vector<RecoveryEntry> held_records;

    // Where the sync runners take the access token from, and the pass the account flows run
    // after a sign-in: so the sign-in and the sync reach each other only through the Account.
    // Set once, before the vault state is shared (a test may set its own right after building
    // it); read without a lock.
    SessionTokenGetter session_token = held_session_token();
    SignInSyncPass sync_pass = full_sync_pass();

    // The backend every request made for this vault state goes to: handed in once, where the
    // state is built (the program: the environment's backend, built once at start; a test: its fake
    // or the stand-ins). Set before the state is shared and never replaced; read without a lock,
    // so a reference to it lives as long as the state.
    std::shared_ptr<const BackendApi> backend =
        std::make_shared<const HttpBackendApi>(HttpBackendApi::following_environment());
};

// The Account of `state`. Takes no lock.
inline Account& account_of(SharedVault& state) { return state.attached<Account>(); }

// The backend of `state` (Account::backend). Takes no lock.
inline const BackendApi& backend_of(SharedVault& state) { return *account_of(state).backend; }

}  // namespace tolvarium
