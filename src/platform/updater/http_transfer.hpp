#pragma once
// The updater's two HTTP GETs over libcurl: the manifest into memory, the package piece by piece.
// Only http and https are followed, redirects included.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarium {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    long status = 0;
    std::string body;
};

// GET `url`; any status is a reply. Fails with curl's description when no reply came, or when
// the body grows beyond `max_body` bytes.
std::expected<HttpReply, std::string> http_get(const std::string& url, const HttpHeaders& headers,
                                               std::chrono::seconds timeout, std::size_t max_body);

struct DownloadListener {
    // Once, before the first piece: the announced length, when the server gave one.
    std::function<void(std::optional<std::uint64_t> length)> started;
    // Each piece as it arrives; false stops the transfer.
    std::function<bool(std::string_view piece)> piece;
};

// GET `url` and hand a 2xx body to `listener`. Fails with "HTTP {status}" for other statuses (no
// piece is handed over then) and with curl's description when the transfer broke off, also when
// fewer bytes came than announced.
std::expected<void, std::string> http_download(const std::string& url, const HttpHeaders& headers,
                                               std::chrono::seconds connect_timeout,
                                               const DownloadListener& listener);

}  // namespace tolvarium
