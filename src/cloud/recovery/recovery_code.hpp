#pragma once
// Recovery codes as the user sees and types them.
//
// A code is 24 symbols of kRecoveryCodeAlphabet in six groups of four joined by "-" (29
// characters). The alphabet leaves out I, L, O, 0 and 1, which people misread; a typed code is
// compared in its normalised form, so case and separators do not matter.

#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr std::string_view kRecoveryCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

// A new code from 24 secure random bytes, each choosing the symbol at (byte mod 31); no byte is
// drawn again, so A to H are slightly likelier than the rest.
std::string generate_recovery_code();

// The entered text with every character but ASCII letters and digits removed and a-z upper-cased.
// Nothing else is mapped: a typed "O" or "0" stays as it is (and then matches no code).
std::string normalize_recovery_code(std::string_view entered);

}  // namespace tolvarium
