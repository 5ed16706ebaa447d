#include "support/http/form_decoding.hpp"

#include <unicode/unistr.h>

namespace tolvarium {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string form_decode(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string text;
    unicode.toUTF8String(text);
    return text;
}

std::map<std::string, std::string> decode_form_query(std::string_view raw_query) {
    std::map<std::string, std::string> decoded;
    while (!raw_query.empty()) {
        const auto amp = raw_query.find('&');
        const std::string_view pair = raw_query.substr(0, amp);
        raw_query = amp == std::string_view::npos ? std::string_view{} : raw_query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        decoded[form_decode(pair.substr(0, eq))] =
            eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
    }
    return decoded;
}

}  // namespace tolvarium
