#pragma once
// The package download over libcurl, handed over piece by piece as it arrives (the manifest goes
// through the shared HTTP client). Only http and https are followed, redirects included.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/http/http_client.hpp"

namespace tolvarium {

using HttpHeaders = std::vector<HttpHeader>;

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
