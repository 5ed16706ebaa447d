#pragma once
// The names of the settings that store the account's session in its vault file, so that a
// restore at unlock can sign in again without the password. They are written together when an
// account opens its file and removed together when its session ends; the refresh token alone
// is rewritten at each renewal. Stored files use these names: they never change.

#include <array>

namespace tolvarium {

inline constexpr const char* kStoredRefreshToken = "cloud_refresh_token";
inline constexpr const char* kStoredEmail = "cloud_email";
inline constexpr const char* kStoredEncSalt = "cloud_enc_salt";
inline constexpr const char* kStoredUserId = "cloud_user_id";

inline constexpr std::array<const char*, 4> kStoredSessionSettings = {kStoredRefreshToken, kStoredEncSalt, kStoredEmail,
                                                                        kStoredUserId};

}  // namespace tolvarium
