#pragma once
// OAuthShared: everything one browser sign-in attempt needs between its three commands
// (cloud_oauth_start, cloud_oauth_await, cloud_oauth_unlock) and the loopback callback servers.
// One per process, created empty at set-up; nothing of it is ever written to disk.
//
// Each value has a lock of its own, held only while that value is read or replaced; no two are
// ever held together, none across a wait or a network call. The callback handler stores `code`
// or `error` first, then sets `received`, then raises the notification, so a waiter that finds
// `received` true finds the value too.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tolvarium {

// One optional value behind its own lock.
template <typename T>
struct Guarded {
    std::mutex mutex;
    std::optional<T> value;

    void set(T replacement) {
        std::lock_guard lock(mutex);
        value = std::move(replacement);
    }
    std::optional<T> get() {
        std::lock_guard lock(mutex);
        return value;
    }
    std::optional<T> take() {
        std::lock_guard lock(mutex);
        std::optional<T> taken = std::move(value);
        value.reset();
        return taken;
    }
    void clear() {
        std::lock_guard lock(mutex);
        value.reset();
    }
};

// The session the code exchange obtained, waiting for its vault password (in memory only).
struct PendingOAuth {
    std::string access_token;
    std::string refresh_token;
    std::string user_id;
    std::string email;     // as the exchange reply gives it
    std::string enc_salt;  // standard padded Base64 of 16 bytes; "" while the account has no vault
};

// The secrets of the current attempt, replaced together by each start: the PKCE verifier, and
// the random `state` that the redirect address carries and a callback must bring back.
struct OAuthAttempt {
    std::string state;
    std::string code_verifier;
};

inline constexpr std::chrono::milliseconds kOAuthAwaitTimeout{300'000};
inline constexpr std::chrono::milliseconds kOAuthServerMaxWait{600'000};
inline constexpr std::chrono::milliseconds kOAuthShutdownGrace{400};

// How long an await waits, a callback server waits for its callback, and how long it keeps
// serving after one. Fixed at set-up; the testhost may shorten them for tests.
struct OAuthTimings {
    std::chrono::milliseconds await_timeout = kOAuthAwaitTimeout;
    std::chrono::milliseconds server_max_wait = kOAuthServerMaxWait;
    std::chrono::milliseconds shutdown_grace = kOAuthShutdownGrace;
};

struct OAuthShared {
    Guarded<PendingOAuth> pending;
    Guarded<OAuthAttempt> attempt;
    Guarded<std::string> code;
    Guarded<std::string> error;
    // True once a callback of the current attempt has been handled.
    std::atomic<bool> received{false};
    OAuthTimings timings;

    // Empties the attempt, then `code`, `error` and `pending`, each under its own lock in turn;
    // then `received` becomes false. Running callback servers are not stopped by it.
    void reset();

    // Sets `received`, then wakes every waiter: the awaiting command and the shutdown watcher of
    // every callback server still running.
    void announce_callback();

    // Until `received` is true (answers true at once when it already is) or `timeout` has
    // passed (false). Registers before it tests, so a callback in between is not missed.
    bool wait_until_received(std::chrono::milliseconds timeout);

    // Until any callback is announced (of this or any later attempt), `received` is already
    // true, or `timeout` has passed.
    void wait_for_announcement(std::chrono::milliseconds timeout);

    // For a waiter that must not hold a thread: `listener` runs once for each later announcement,
    // on the announcing thread and with no lock held, so it must only hand the news on (post a
    // task, cancel a timer). Register before testing `received`, as with the waits above.
    // Answers the registration's id for stop_listening.
    std::uint64_t listen_for_announcements(std::function<void()> listener);
    // After it returns the listener is not called again (unless it is running right now).
    void stop_listening(std::uint64_t id);

private:
    std::mutex arrival_mutex_;
    std::condition_variable arrived_;
    std::uint64_t announcements_ = 0;  // guarded by arrival_mutex_
    std::uint64_t next_listener_ = 1;  // guarded by arrival_mutex_
    std::map<std::uint64_t, std::function<void()>> listeners_;  // guarded by arrival_mutex_
};

}  // namespace tolvarium
