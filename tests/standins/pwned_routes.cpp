// The breached-password range service: GET /pwned/range/{5 hex digits} answers "SUFFIX:COUNT"
// lines (CRLF) for the corpus hashes with that prefix; with "Add-Padding: true" it adds lines of
// count 0 so that every answer has between 800 and 1000 lines.

#include "http_reply.hpp"
#include "pwned_hash.hpp"
#include "router.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace tolvarium::standins {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void range(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    std::string prefix = captures[0];
    if (prefix.size() != 5 || !std::all_of(prefix.begin(), prefix.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        res.status = 400;
        res.set_content("The hash prefix was not in a valid format", "text/plain");
        return;
    }
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::pair<std::string, std::uint32_t>> lines;
    for (auto it = state.pwned.lower_bound(prefix); it != state.pwned.end() && it->first.rfind(prefix, 0) == 0; ++it) {
        lines.emplace_back(it->first.substr(5), it->second);
    }
    if (req.get_header_value("Add-Padding") == "true") {
        const std::string random = random_bytes(2);
        const std::size_t wanted = 800 + (static_cast<unsigned char>(random[0]) * 256u + static_cast<unsigned char>(random[1])) % 201;
        while (lines.size() < wanted) {
            std::string suffix;
            for (unsigned char c : random_bytes(35)) suffix += kHex[c & 15];
            if (!state.pwned.contains(prefix + suffix)) lines.emplace_back(suffix, 0);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string body;
    for (const auto& [suffix, count] : lines) body += suffix + ":" + std::to_string(count) + "\r\n";
    res.status = 200;
    res.set_content(body, "text/plain");
}

}  // namespace

std::string sha1_upper_hex(const std::string& text) {
    std::array<unsigned char, 20> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
    std::string out;
    for (unsigned char c : digest) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

void add_pwned_routes(Router& router) { router.add("GET", "/pwned/range/([^/]*)", range); }

}  // namespace tolvarium::standins
