#pragma once
// Passphrases drawn from the built-in word lists.
//
// Both lists hold 7776 entries: the EFF large list for "en" and the program's Spanish list for
// every other language text. Spanish entries may hold capitals, accents, a blank or an underscore,
// and keep them in the passphrase.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

inline constexpr std::uint64_t kMinPassphraseWords = 2;
inline constexpr std::uint64_t kMaxPassphraseWords = 10;

// The word list for `lang`: English exactly for "en" (case-sensitive, no region), else Spanish.
// The views point into data built into the program and stay valid for its whole run.
const std::vector<std::string_view>& passphrase_words(std::string_view lang);

// `word_count` words (raised to 2, lowered to 10) chosen independently, repeats allowed, joined by
// `separator`. Never fails.
std::string generate_passphrase(std::uint64_t word_count, std::string_view separator, std::string_view lang);

}  // namespace tolvarium
