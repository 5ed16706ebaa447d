#include "generator/password_generator.hpp"

#include <utility>

#include "generator/random_choice.hpp"

namespace tolvarium {
namespace {

char pick_uniformly(std::string_view alphabet) {
    return alphabet[uniform_index(alphabet.size())];
}

void shuffle(std::string& characters) {
    for (std::size_t i = characters.size(); i > 1; --i) {
        std::swap(characters[i - 1], characters[uniform_index(i)]);
    }
}

}  // namespace

std::expected<std::string, std::string> generate_password(const GeneratorOptions& options) {
    if (options.length > kMaxPasswordLength) return std::unexpected(std::string(kPasswordTooLong));

    const std::pair<bool, std::string_view> classes[] = {{options.lower, kLowerAlphabet},
                                                         {options.upper, kUpperAlphabet},
                                                         {options.digits, kDigitAlphabet},
                                                         {options.symbols, kSymbolAlphabet}};
    std::string alphabet;
    std::string password;
    for (const auto& [chosen, class_alphabet] : classes) {
        if (!chosen) continue;
        alphabet += class_alphabet;
        password += pick_uniformly(class_alphabet);
    }
    if (alphabet.empty()) {
        alphabet = std::string(kLowerAlphabet) + std::string(kUpperAlphabet) + std::string(kDigitAlphabet);
        password += pick_uniformly(kLowerAlphabet);
    }

    const std::size_t length = static_cast<std::size_t>(options.length);
    if (length > password.size()) {
        const std::size_t fill = length - password.size();
        password.reserve(length);
        for (std::size_t i = 0; i < fill; ++i) password += alphabet[random_u32() % alphabet.size()];
    }
    shuffle(password);
    return password;
}

}  // namespace tolvarium
