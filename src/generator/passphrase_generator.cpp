#include "generator/passphrase_generator.hpp"

#include <algorithm>

#include "embedded/wordlist_english.hpp"
#include "embedded/wordlist_spanish.hpp"
#include "generator/random_choice.hpp"

namespace tolvarium {
namespace {

bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    });
}

// One word per line; a CR before the LF belongs to the line end, and blank lines are no words.
std::vector<std::string_view> split_words(std::span<const unsigned char> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!is_blank_line(line)) words.push_back(line);
        start = end + 1;
    }
    return words;
}

}  // namespace

const std::vector<std::string_view>& passphrase_words(std::string_view lang) {
    static const std::vector<std::string_view> english = split_words(wordlist_english);
    static const std::vector<std::string_view> spanish = split_words(wordlist_spanish);
    return lang == "en" ? english : spanish;
}

std::string generate_passphrase(std::uint64_t word_count, std::string_view separator, std::string_view lang) {
    const auto& words = passphrase_words(lang);
    const std::uint64_t count = std::clamp(word_count, kMinPassphraseWords, kMaxPassphraseWords);
    std::string passphrase;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i > 0) passphrase += separator;
        passphrase += words[random_u32() % words.size()];
    }
    return passphrase;
}

}  // namespace tolvarium
