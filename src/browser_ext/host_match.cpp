#include "browser_ext/host_match.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tolvarium {
namespace {

// Locale-independent full lower-casing (so "İ" becomes "i̇", not a Turkish dotless form).
std::string lower_case_host(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string extract_host(std::string_view address) {
    std::string_view rest = address;
    if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    rest = rest.substr(0, rest.find(':'));
    while (rest.starts_with("www.")) rest.remove_prefix(4);
    return lower_case_host(rest);
}

bool match_host(std::string_view entry_url, std::string_view page_host) {
    const std::string host = extract_host(entry_url);
    if (page_host == host) return true;
    return page_host.size() > host.size() && page_host.ends_with(host) &&
           page_host[page_host.size() - host.size() - 1] == '.';
}

}  // namespace tolvarium
