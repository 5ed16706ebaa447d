#include "http_reply.hpp"

#include <cctype>

namespace tolvarium::standins {

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    // With the charset named, the HTTP library leaves the reply uncompressed: it would otherwise
    // compress every "application/json" reply at brotli's slowest setting, a millisecond or more
    // per small reply, where a hosted gateway compresses at a fast one or not at all.
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void reply_empty(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
}

void reply_auth_error(httplib::Response& res, int status, const std::string& error_code,
                      const std::string& message) {
    reply_json(res, status, {{"code", status}, {"error_code", error_code}, {"msg", message}});
}

void reply_grant_error(httplib::Response& res, int status, const std::string& error,
                       const std::string& description) {
    reply_json(res, status, {{"error", error}, {"error_description", description}});
}

void reply_rest_error(httplib::Response& res, int status, const std::string& code,
                      const std::string& message, const nlohmann::json& details,
                      const nlohmann::json& hint) {
    reply_json(res, status, {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}});
}

std::optional<nlohmann::json> json_body(const httplib::Request& req) {
    if (req.body.empty()) return std::nullopt;
    auto value = nlohmann::json::parse(req.body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string raw_query(const httplib::Request& req) {
    const auto at = req.target.find('?');
    return at == std::string::npos ? std::string() : req.target.substr(at + 1);
}

std::string raw_path(const httplib::Request& req) {
    const auto at = req.target.find('?');
    return at == std::string::npos ? req.target : req.target.substr(0, at);
}

std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percent_encode(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> decode_query(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= raw.size()) {
        auto end = raw.find('&', start);
        if (end == std::string::npos) end = raw.size();
        const std::string part = raw.substr(start, end - start);
        if (!part.empty()) {
            const auto eq = part.find('=');
            if (eq == std::string::npos) {
                out.emplace_back(percent_decode(part), "");
            } else {
                out.emplace_back(percent_decode(part.substr(0, eq)), percent_decode(part.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> query_value(const std::vector<std::pair<std::string, std::string>>& query,
                                       const std::string& name) {
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string bearer_token(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kPrefix = "Bearer ";
    if (header.size() <= kPrefix.size()) return {};
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(kPrefix[i]))) {
            return {};
        }
    }
    return header.substr(kPrefix.size());
}

std::string normalise_email(const std::string& email) {
    std::size_t begin = 0;
    std::size_t end = email.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(email[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(email[end - 1]))) --end;
    std::string out = email.substr(begin, end - begin);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace tolvarium::standins
