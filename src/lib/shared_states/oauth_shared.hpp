#pragma once
// OAuthShared: the state of one pending OAuth sign-in, shared between the commands that start
// it, wait for its callback and finish it. Created empty at set-up and registered for the life of
// the process. Each value has a lock of its own; the callback's arrival is an atomic flag plus a
// wake-all notification on `arrived`.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolvarium {

template <typename T>
struct Guarded {
    std::mutex mutex;
    std::optional<T> value;
};

struct OAuthShared {
    // The sign-in waiting for its vault password, as the OAuth commands keep it.
    Guarded<nlohmann::json> pending;
    Guarded<std::string> code_verifier;
    Guarded<std::string> code;
    Guarded<std::string> error;
    std::atomic<bool> received{false};
    std::mutex arrival_mutex;
    std::condition_variable arrived;
};

}  // namespace tolvarium
