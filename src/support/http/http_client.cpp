#include "support/http/http_client.hpp"

#include <fmt/format.h>

#include <mutex>

#include "support/http/curl_handles.hpp"

namespace tolvarium {

CurlEasy make_curl_easy() {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

std::string_view http_method_name(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Patch: return "PATCH";
        case HttpMethod::Delete: return "DELETE";
    }
    return "GET";
}

namespace {

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> header_fault(const HttpHeader& header) {
    if (header.first.empty()) return "empty header name";
    for (unsigned char c : header.first) {
        if (!is_token_char(c)) return fmt::format("invalid header name `{}`", header.first);
    }
    for (unsigned char c : header.second) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return fmt::format("invalid value for header `{}`", header.first);
    }
    return std::nullopt;
}

// The reply body as it arrives, up to its bound; a chunk that would pass the bound is refused
// whole, which makes libcurl abort the transfer at once.
struct BoundedBody {
    std::string text;
    std::size_t limit = 0;
    bool overflowed = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto& body = *static_cast<BoundedBody*>(target);
    const std::size_t length = size * count;
    if (length > body.limit - body.text.size()) {
        body.overflowed = true;
        return 0;
    }
    // Room for the whole bound at once: pages are only taken as the body fills them, and the
    // text is never copied to grow, so a reply costs its own size and never more than the bound.
    if (body.text.capacity() < body.limit) body.text.reserve(body.limit);
    body.text.append(data, length);
    return length;
}

std::string too_large_text(std::size_t limit) {
    return fmt::format("la respuesta supera el tamaño máximo de {} bytes", limit);
}

TransportError::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return TransportError::Kind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::Kind::Timeout;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TransportError::Kind::Refused;
        default:
            return TransportError::Kind::Other;
    }
}

}  // namespace

HttpClient::HttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

std::expected<HttpResponse, TransportError> HttpClient::send(const HttpRequest& request) const {
    using Kind = TransportError::Kind;
    for (const auto& header : request.headers) {
        if (auto fault = header_fault(header)) return std::unexpected(TransportError{Kind::Refused, *fault});
    }
    CurlEasy handle = make_curl_easy();
    if (!handle) return std::unexpected(TransportError{Kind::Refused, "no se pudo crear el cliente HTTP"});
    CURL* curl = handle.get();

    CurlList headers;
    for (const auto& [name, value] : request.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) return std::unexpected(TransportError{Kind::Refused, "out of memory"});
        (void)headers.release();
        headers.reset(grown);
    }
    // A large body must not wait for a "100 Continue" the server may never send.
    if (curl_slist* grown = curl_slist_append(headers.get(), "Expect:")) {
        (void)headers.release();
        headers.reset(grown);
    }

    BoundedBody reply_body{{}, request.max_reply_bytes, false};
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply_body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // A declared length past the bound is refused before the body is read at all.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_reply_bytes));

    const std::string method(http_method_name(request.method));
    if (request.method == HttpMethod::Get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == HttpMethod::Post) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (request.body || request.method == HttpMethod::Post) {
            static const char kNoBody[] = "";
            const char* data = request.body ? request.body->data() : kNoBody;
            const std::size_t size = request.body ? request.body->size() : 0;
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    if (reply_body.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(TransportError{Kind::Other, too_large_text(request.max_reply_bytes)});
    }
    if (code != CURLE_OK) {
        std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        Kind kind = kind_of(code);
        long status = 0;
        // A server that answered and then sends its reply too slowly is reachable: that is no
        // lost connection.
        if (kind == Kind::Timeout && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
            kind = Kind::SlowReply;
        }
        return std::unexpected(TransportError{kind, std::move(text)});
    }
    HttpResponse response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // A small reply does not keep the room reserved for a large one.
    if (reply_body.text.capacity() > 2 * reply_body.text.size() + 4096) reply_body.text.shrink_to_fit();
    response.body = std::move(reply_body.text);
    return response;
}

}  // namespace tolvarium
