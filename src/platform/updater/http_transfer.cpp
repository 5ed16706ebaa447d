#include "platform/updater/http_transfer.hpp"

#include <array>
#include <curl/curl.h>
#include <fmt/format.h>
#include <memory>

#include "support/http/curl_handles.hpp"

namespace tolvarium {
namespace {

// One easy handle set up for a GET of `url` with `headers`; both live as long as the transfer.
// The error text lives on the heap, so its address stays valid when a Transfer is moved.
struct Transfer {
    CurlEasy handle;
    CurlList header_list;
    std::unique_ptr<std::array<char, CURL_ERROR_SIZE>> error = std::make_unique<std::array<char, CURL_ERROR_SIZE>>();
};

std::expected<Transfer, std::string> prepare(const std::string& url, const HttpHeaders& headers) {
    Transfer transfer;
    transfer.handle = make_curl_easy();
    if (!transfer.handle) return std::unexpected(std::string("libcurl could not start"));
    for (const auto& [name, value] : headers) {
        curl_slist* grown = curl_slist_append(transfer.header_list.get(), fmt::format("{}: {}", name, value).c_str());
        if (grown == nullptr) return std::unexpected(std::string("out of memory"));
        transfer.header_list.release();
        transfer.header_list.reset(grown);
    }
    CURL* h = transfer.handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.header_list.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error->data());
    return transfer;
}

std::string failure_text(const Transfer& transfer, CURLcode code) {
    return (*transfer.error)[0] != '\0' ? std::string(transfer.error->data()) : std::string(curl_easy_strerror(code));
}

struct Stream {
    CURL* handle;
    const DownloadListener* listener;
    bool started = false;
    bool refused = false;  // not a 2xx answer: the body is not the package
};

std::size_t stream(char* data, std::size_t size, std::size_t count, void* user) {
    auto* into = static_cast<Stream*>(user);
    std::size_t length = size * count;
    if (!into->started) {
        long status = 0;
        curl_easy_getinfo(into->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            into->refused = true;
            return length;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(into->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        into->started = true;
        if (into->listener->started) {
            into->listener->started(announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt);
        }
    }
    if (into->refused) return length;
    if (into->listener->piece && !into->listener->piece(std::string_view(data, length))) return 0;
    return length;
}

}  // namespace

std::expected<void, std::string> http_download(const std::string& url, const HttpHeaders& headers,
                                               std::chrono::seconds connect_timeout,
                                               const DownloadListener& listener) {
    auto transfer = prepare(url, headers);
    if (!transfer) return std::unexpected(transfer.error());
    CURL* h = transfer->handle.get();
    Stream into{h, &listener};
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout.count()));
    // A stalled transfer ends after a minute below one byte per second; a slow one may take long.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &stream);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &into);
    CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && (status < 200 || status > 299)) return std::unexpected(fmt::format("HTTP {}", status));
    if (code != CURLE_OK) return std::unexpected(failure_text(*transfer, code));
    if (!into.started && listener.started) listener.started(0);  // an empty body
    return {};
}

}  // namespace tolvarium
