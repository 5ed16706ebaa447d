#pragma once
// How long one backend request may take before the client gives up: a setting of the client,
// read from TOLVARIUM_BACKEND_TIMEOUT_MS at every call as the backend's address is read from
// its variable, so a test sets it for its own scope and nothing in the program holds it. Unset,
// not a whole positive number of milliseconds, or not valid UTF-8: kBackendTimeout (30 s). The
// testhost and the in-process tests shorten it, so that a reply held back past the time-out is
// seen in a second instead of half a minute. A client reads it when it is built.

#include <chrono>

namespace tolvarium {

inline constexpr const char* kBackendTimeoutVariable = "TOLVARIUM_BACKEND_TIMEOUT_MS";

std::chrono::milliseconds backend_timeout();

}  // namespace tolvarium
