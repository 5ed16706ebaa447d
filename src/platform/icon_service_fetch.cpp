#include "platform/icon_service_fetch.hpp"

#include "support/http/curl_handles.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kMaxIconBytes = 512 * 1024;
constexpr long kTimeoutMs = 10'000;
constexpr long kMaxRedirects = 3;

struct Body {
    std::string text;
    bool too_long = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    if (body->text.size() + bytes > kMaxIconBytes) {
        body->too_long = true;
        return 0;  // aborts the transfer
    }
    body->text.append(data, bytes);
    return bytes;
}

}  // namespace

std::optional<EntryIconImage> fetch_icon(const std::string& url) {
    CurlEasy handle = make_curl_easy();
    if (!handle) return std::nullopt;
    CURL* curl = handle.get();
    Body body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxIconBytes));
    if (curl_easy_perform(curl) != CURLE_OK || body.too_long) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return std::nullopt;
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    return EntryIconImage{type != nullptr ? std::string(type) : std::string(), std::move(body.text)};
}

}  // namespace tolvarium
