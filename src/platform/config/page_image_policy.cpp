#include "platform/config/page_image_policy.hpp"

#include <algorithm>

#include "platform/config/app_config.hpp"
#include "support/service_urls.hpp"

namespace tolvarium {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the characters an origin is made of: a configured address cannot add a directive.
bool origin_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

}  // namespace

std::string address_origin(std::string_view url) {
    std::string scheme;
    for (std::string_view candidate : {"https://", "http://"}) {
        if (url.size() >= candidate.size() &&
            std::equal(candidate.begin(), candidate.end(), url.begin(), [](char a, char b) { return a == lower(b); })) {
            scheme = candidate;
            break;
        }
    }
    if (scheme.empty()) return "";
    std::string_view rest = url.substr(scheme.size());
    std::string host;
    for (char c : rest.substr(0, rest.find_first_of("/?#"))) host.push_back(lower(c));
    if (host.empty() || host.find('@') != std::string::npos || !std::all_of(host.begin(), host.end(), origin_character)) {
        return "";
    }
    return scheme + host;
}

std::string page_image_policy(std::string_view media_url) {
    std::string policy = "img-src 'self' data: blob:";
    if (auto origin = address_origin(media_url); !origin.empty()) policy += " " + origin;
    return policy;
}

std::string current_page_image_policy() {
    return page_image_policy(service_setting("TOLVARIUM_MEDIA_URL", kDefaultMediaUploadUrl));
}

std::string with_page_policy(std::string html, std::string_view policy) {
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(policy) + "\">";
    std::string folded(html.size(), ' ');
    // Called, not named: a batched build may hold another file's lower() overload beside this one.
    std::transform(html.begin(), html.end(), folded.begin(), [](char c) { return lower(c); });
    std::size_t at = 0;
    for (std::size_t from = 0; (from = folded.find("<head", from)) != std::string::npos; from += 5) {
        const char next = from + 5 < folded.size() ? folded[from + 5] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r') continue;
        const auto end = folded.find('>', from);
        if (end != std::string::npos) at = end + 1;
        break;
    }
    html.insert(at, meta);
    return html;
}

}  // namespace tolvarium
