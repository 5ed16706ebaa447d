#pragma once
// The embedded front end: the built pages, scripts and styles compiled into the executables.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

struct Asset {
    std::string content_type;  // e.g. "text/html"
    std::string body;          // the bytes as served (already decompressed)
};

// Resolves a request path ("/", "/index.html", "/assets/app.js") to an embedded asset.
std::optional<Asset> resolve_asset(std::string_view path);

}  // namespace tolvarium
