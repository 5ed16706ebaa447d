#pragma once
// A table-API refusal that says the session is below its account's assurance: the account has a
// verified second factor that this session has not passed (turned on on another device after
// this one signed in). The person can mend it only by passing the factor, so it is named as such
// rather than as a bare HTTP status.

#include "support/http/http_client.hpp"

namespace tolvarium {

inline constexpr const char* kDeviceNeedsSecondFactor = "Este dispositivo necesita tu segundo factor";

// A 401/403 whose body names one of the second-factor row policies or the functions' refusal.
bool refused_for_second_factor(const HttpResponse& reply);

}  // namespace tolvarium
