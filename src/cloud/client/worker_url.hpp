#pragma once
// The worker's base address, the one reader of TOLVARIUM_WORKER_URL for every call to the worker
// (telemetry, recovery-fetch, discord-oauth-start, send-team-invite). An endpoint's address is the
// base, "/" and the endpoint's name.

#include <string>
#include <string_view>

namespace tolvarium {

// The service's web origin, used when the variable is unset or not valid UTF-8.
inline constexpr std::string_view kDefaultWorkerUrl = "https://tolvarium.app";

// TOLVARIUM_WORKER_URL, read at every call and used exactly as set: not trimmed, a trailing "/"
// kept, an empty value answered as empty text.
std::string worker_base_url();

}  // namespace tolvarium
