#pragma once
// The generator commands: thin bodies over the password and passphrase generators and the
// strength meter (src/generator/), which hold the rules and their limits.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "generator/generator_options.hpp"
#include "generator/password_strength.hpp"

namespace tolvarium::commands {

// generate_password: the text, or kPasswordTooLong for a length above kMaxPasswordLength.
std::expected<std::string, std::string> generate_password(const GeneratorOptions& options);

// generate_passphrase: `word_count` words (raised to 2, lowered to 10) joined by `separator`;
// never fails.
std::string generate_passphrase(std::uint64_t word_count, std::string_view separator, std::string_view lang);

// password_strength: the meter's score, label and colour; never fails.
PasswordStrength password_strength(std::string_view password);

}  // namespace tolvarium::commands
