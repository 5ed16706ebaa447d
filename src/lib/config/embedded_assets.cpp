#include "lib/config/embedded_assets.hpp"

namespace tolvarium {

// Until the front end is embedded, "/" and "/index.html" answer a plain page.
std::optional<Asset> resolve_asset(std::string_view path) {
    if (path == "/" || path == "/index.html" || path == "index.html") {
        return Asset{"text/html", "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tolvarium</title>"
                                  "</head><body><p>Tolvarium</p></body></html>"};
    }
    return std::nullopt;
}

}  // namespace tolvarium
