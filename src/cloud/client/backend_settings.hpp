#pragma once
// The hosted backend the program talks to unless the environment names another: build settings
// of the hosted project (pass -DTOLVARIUM_DEFAULT_BACKEND_URL=... and
// -DTOLVARIUM_DEFAULT_ANON_KEY=... to the compiler to build for a project).

#include <chrono>
#include <string_view>

#ifndef TOLVARIUM_DEFAULT_BACKEND_URL
#define TOLVARIUM_DEFAULT_BACKEND_URL "https://tolvarium.supabase.co"
#endif
#ifndef TOLVARIUM_DEFAULT_ANON_KEY
#define TOLVARIUM_DEFAULT_ANON_KEY ""
#endif

namespace tolvarium {

inline constexpr std::string_view kDefaultBackendUrl = TOLVARIUM_DEFAULT_BACKEND_URL;
// The backend's public anonymous key (a JSON Web Token); it identifies the project, not a user.
inline constexpr std::string_view kDefaultAnonKey = TOLVARIUM_DEFAULT_ANON_KEY;

// Every backend request gives up after this long.
inline constexpr std::chrono::milliseconds kBackendTimeout{30000};

}  // namespace tolvarium
