#include "oauth_browser.hpp"

#include <httplib.h>

#include <regex>

#include "helpers/raw_http.hpp"

#include "support/http/form_decoding.hpp"

namespace tolvarium::testing {
namespace {

struct Address {
    std::string origin;  // "http://host:port"
    std::uint16_t port = 0;
    std::string target;  // "/path?query"
};

// Every host these tests reach is on this machine: "localhost" and 127.0.0.1 alike.
Address split(const std::string& url) {
    static const std::regex pattern(R"((http://(?:localhost|127\.0\.0\.1):(\d{1,5}))([^#]*))");
    std::smatch match;
    if (!std::regex_match(url, match, pattern)) return {};
    std::string target = match[3].str();
    if (target.empty() || target.front() != '/') target = "/" + target;
    return {match[1].str(), static_cast<std::uint16_t>(std::stoi(match[2].str())), target};
}

}  // namespace

BrowserVisit browse(const std::string& url, const std::string& method) {
    BrowserVisit visit;
    visit.url = url;
    for (int hop = 0; hop <= 10; ++hop) {
        const Address address = split(visit.url);
        if (address.origin.empty()) return visit;
        // Sent as written: a library client would decode the Location it follows.
        const RawResponse reply = http_request(address.port, method, address.target);
        visit.status = reply.status;
        visit.body = reply.body;
        if (visit.status == 0) return visit;
        if (visit.status < 300 || visit.status > 399 || !reply.has("location")) return visit;
        const std::string location = reply.header("location");
        visit.url = location.starts_with("/") ? address.origin + location : location;
    }
    return visit;
}

BrowserVisit consent_as(const std::string& authorize_url, const std::string& email, bool allow) {
    BrowserVisit page = browse(authorize_url);
    std::smatch match;
    static const std::regex attempt(R"(name="attempt" value="([^"]*)\")");
    if (page.status != 200 || !std::regex_search(page.body, match, attempt)) return page;
    const Address address = split(page.url);
    return browse(address.origin + "/oauth/provider/decide?attempt=" + match[1].str() +
                  "&email=" + httplib::detail::encode_query_param(email) + "&decision=" + (allow ? "allow" : "deny"));
}

std::string query_value_of(const std::string& url, const std::string& key) {
    const auto mark = url.find('?');
    if (mark == std::string::npos) return "";
    const auto query = decode_form_query(std::string_view(url).substr(mark + 1));
    const auto found = query.find(key);
    return found == query.end() ? "" : found->second;
}

int callback_port_of(const std::string& authorize_url) {
    const std::string redirect = query_value_of(authorize_url, "redirect_to");
    std::smatch match;
    static const std::regex port(R"(^http://localhost:(\d+)/callback)");
    if (!std::regex_search(redirect, match, port)) return 0;
    return std::stoi(match[1].str());
}

}  // namespace tolvarium::testing
