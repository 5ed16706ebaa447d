#include "platform/icon_service_fetch.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <memory>
#include <vector>

#include "support/http/curl_handles.hpp"
#include "support/http/public_address.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kMaxIconBytes = 512 * 1024;
constexpr long kTimeoutMs = 10'000;
constexpr int kMaxRedirects = 3;

struct IconBody {
    std::string text;
    bool too_long = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<IconBody*>(user);
    const std::size_t bytes = size * count;
    if (body->text.size() + bytes > kMaxIconBytes) {
        body->too_long = true;
        return 0;  // aborts the transfer
    }
    body->text.append(data, bytes);
    return bytes;
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Scheme, host (IPv6 literals in brackets) and port of an http or https address.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(const Origin&) const = default;
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::optional<Origin> origin_of(const std::string& address) {
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    for (char& c : *host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return Origin{*scheme, *host, *port};
}

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The addresses of an untrusted hop's host, as CURLOPT_RESOLVE lists them ("a.b.c.d", "[v6]"),
// or none when the host does not resolve or any of its addresses is not public: a name that
// answers a public and a private address is refused whole rather than trusted in part.
std::optional<std::vector<std::string>> public_addresses_of(const Origin& origin) {
    std::string host = origin.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), origin.port.c_str(), &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::unique_ptr<addrinfo, AddrInfoDeleter> owned(found);
    std::vector<std::string> addresses;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_addr == nullptr || !is_public_address(*at->ai_addr)) return std::nullopt;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = at->ai_family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr);
        if (inet_ntop(at->ai_family, raw, text, sizeof text) == nullptr) return std::nullopt;
        addresses.push_back(at->ai_family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text));
    }
    return addresses;
}

// The last guard, on every socket an untrusted hop opens: libcurl connects only to a public
// address, whatever it resolved or was told.
curl_socket_t open_public_socket(void*, curlsocktype purpose, curl_sockaddr* address) {
    if (purpose != CURLSOCKTYPE_IPCXN || !is_public_address(address->addr)) return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

struct HopAnswer {
    long status = 0;
    std::string content_type;
    std::string redirect;  // the absolute address of a 3xx's Location, when there is one
    std::string body;
};

std::optional<HopAnswer> ask(const std::string& url, const Origin& origin, bool trusted) {
    CurlEasy handle = make_curl_easy();
    if (!handle) return std::nullopt;
    CURL* curl = handle.get();
    CurlList pinned;
    if (!trusted) {
        auto addresses = public_addresses_of(origin);
        if (!addresses) return std::nullopt;
        std::string entry = origin.host + ":" + origin.port + ":";
        for (std::size_t i = 0; i < addresses->size(); ++i) entry += (i == 0 ? "" : ",") + (*addresses)[i];
        pinned.reset(curl_slist_append(nullptr, entry.c_str()));
        if (!pinned) return std::nullopt;
        curl_easy_setopt(curl, CURLOPT_RESOLVE, pinned.get());
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_public_socket);
    }
    IconBody body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxIconBytes));
    if (curl_easy_perform(curl) != CURLE_OK || body.too_long) return std::nullopt;
    HopAnswer answer;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) answer.content_type = type;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr) answer.redirect = location;
    answer.body = std::move(body.text);
    return answer;
}

}  // namespace

std::optional<EntryIconImage> fetch_icon(const std::string& url) {
    const auto service = origin_of(url);
    if (!service) return std::nullopt;
    std::string hop = url;
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        const auto origin = origin_of(hop);
        if (!origin) return std::nullopt;  // not http or https
        auto answer = ask(hop, *origin, *origin == *service);
        if (!answer) return std::nullopt;
        if (answer->status >= 300 && answer->status <= 399) {
            if (answer->redirect.empty()) return std::nullopt;
            hop = std::move(answer->redirect);
            continue;
        }
        if (answer->status < 200 || answer->status > 299) return std::nullopt;
        return EntryIconImage{std::move(answer->content_type), std::move(answer->body)};
    }
    return std::nullopt;
}

}  // namespace tolvarium
