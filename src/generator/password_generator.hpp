#pragma once
// Random passwords from chosen character classes.
//
// The classes, always in this order: lower-case letters, upper-case letters, digits and the 26
// symbols "!@#$%^&*()-_=+[]{}|;:,.<>?". Each chosen class appears at least once; with no class
// chosen the password draws from letters and digits and holds at least one lower-case letter.
// Randomness comes from the system generator only.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "generator/generator_options.hpp"

namespace tolvarium {

inline constexpr std::string_view kLowerAlphabet = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kUpperAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view kDigitAlphabet = "0123456789";
inline constexpr std::string_view kSymbolAlphabet = "!@#$%^&*()-_=+[]{}|;:,.<>?";

// The longest password generate_password makes (the interface offers 8 to 64).
inline constexpr std::uint64_t kMaxPasswordLength = 4096;
inline constexpr std::string_view kPasswordTooLong =
    "La longitud de la contraseña no puede superar 4096 caracteres";

// An ASCII password of `options.length` characters, or of one character per chosen class when
// more classes are chosen than the length allows (it is never cut to the length).
// A length above kMaxPasswordLength is refused with kPasswordTooLong; nothing else fails.
std::expected<std::string, std::string> generate_password(const GeneratorOptions& options);

}  // namespace tolvarium
