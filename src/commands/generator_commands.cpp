#include "commands/generator_commands.hpp"

#include "generator/passphrase_generator.hpp"
#include "generator/password_generator.hpp"

namespace tolvarium::commands {

// Qualified: inside this namespace the plain names are these bodies themselves.
std::expected<std::string, std::string> generate_password(const GeneratorOptions& options) {
    return tolvarium::generate_password(options);
}

std::string generate_passphrase(std::uint64_t word_count, std::string_view separator, std::string_view lang) {
    return tolvarium::generate_passphrase(word_count, separator, lang);
}

PasswordStrength password_strength(std::string_view password) { return tolvarium::password_strength(password); }

}  // namespace tolvarium::commands
