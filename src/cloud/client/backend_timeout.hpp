#pragma once
// How long one backend request may take before the client gives up. The program keeps
// kBackendTimeout (30 s); the testhost and the in-process tests shorten it, so that a reply held
// back past the time-out is seen in a second instead of half a minute. Thread-safe; a client
// reads it when it is built.

#include <chrono>

namespace tolvarium {

std::chrono::milliseconds backend_timeout();

// A zero or negative value gives kBackendTimeout back.
void set_backend_timeout(std::chrono::milliseconds timeout);

}  // namespace tolvarium
