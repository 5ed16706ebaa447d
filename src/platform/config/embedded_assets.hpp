#pragma once
// The embedded front end: the built pages, scripts and styles compiled into the executables,
// served to both windows under the program's own origin. Nothing is read from disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config/asset_archive.hpp"

namespace tolvarium {

struct Asset {
    std::string content_type;  // e.g. "text/html"
    std::string body;          // the bytes as served (already decompressed)
};

// Answers a request path of a page ("/", "/index.html", "/assets/index-1a2b3c4d.js"; the path
// only, without query or fragment). One trailing "/" is dropped and the path percent-decoded;
// then the file itself, the path + ".html", the path + "/index.html" and finally the entry
// document are tried, so a path that names no file answers the entry document. Served bytes are
// decompressed on every call. A build without the front end answers a plain placeholder page for
// every path. nullopt only when the embedded data is damaged. A page (HTML) carries the
// program's image policy (page_image_policy.hpp).
std::optional<Asset> resolve_asset(std::string_view path);

// The files embedded into this executable (empty when it was built without the front end).
const AssetTable& embedded_asset_table();

// The same answer from a given table (the embedded one, or a test's).
std::optional<Asset> resolve_asset_in(const AssetTable& table, std::string_view path);

// The table paths tried for a request path, in order (step 1 and 2 above), e.g. "/" gives
// {"/index.html"} and "/login" gives {"/login", "/login.html", "/login/index.html", "/index.html"}.
std::vector<std::string> asset_candidates(std::string_view request_path);

// The content type of a file by its extension: HTML, JavaScript, CSS, SVG and PNG, else
// "application/octet-stream".
std::string content_type_for(std::string_view path);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tolvarium
