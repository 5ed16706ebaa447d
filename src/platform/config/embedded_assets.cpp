#include "platform/config/embedded_assets.hpp"

#include <span>
#include <vector>

#include "platform/config/page_image_policy.hpp"
#include "support/logging.hpp"

// The archive the build packs from ui/dist (empty when the front end was not built).
extern const std::span<const unsigned char> tolvarium_ui_assets;

namespace tolvarium {
namespace {

constexpr std::string_view kPlaceholderPage =
    "<!doctype html><html lang=\"es\" style=\"background:#24273a\"><head><meta charset=\"utf-8\">"
    "<title>Tolvarium</title></head><body style=\"background:#24273a;color:#cad3f5;margin:0;"
    "font-family:system-ui,sans-serif\"><p style=\"padding:2rem\">Tolvarium</p></body></html>";

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const AssetTable& read_embedded_table() {
    static const AssetTable table = [] {
        auto read = read_asset_archive(tolvarium_ui_assets);
        if (!read) {
            module_logger("assets")->error("embedded front end unreadable: {}", read.error());
            return AssetTable{};
        }
        return std::move(*read);
    }();
    return table;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_digit_value(text[i + 1]);
            int lo = hex_digit_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string> asset_candidates(std::string_view request_path) {
    std::string_view trimmed = request_path;
    if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.empty()) return {"/index.html"};
    if (path.starts_with('/')) path.erase(0, 1);
    std::string absolute = "/" + path;
    return {absolute, absolute + ".html", absolute + "/index.html", "/index.html"};
}

std::string content_type_for(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    std::string ext;
    if (dot != std::string_view::npos) {
        for (char c : name.substr(dot + 1)) ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js" || ext == "mjs") return "text/javascript";
    if (ext == "css") return "text/css";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    return "application/octet-stream";
}

std::optional<Asset> resolve_asset_in(const AssetTable& table, std::string_view path) {
    if (table.empty()) return Asset{"text/html", std::string(kPlaceholderPage)};
    for (const std::string& candidate : asset_candidates(path)) {
        auto it = table.find(candidate);
        if (it == table.end()) continue;
        auto body = unpack_asset(it->second);
        if (!body) {
            module_logger("assets")->error("embedded file {} unreadable: {}", candidate, body.error());
            return std::nullopt;
        }
        return Asset{content_type_for(candidate), std::move(*body)};
    }
    // A table without an entry document: still answer something a window can show.
    return Asset{"text/html", std::string(kPlaceholderPage)};
}

const AssetTable& embedded_asset_table() {
    return read_embedded_table();
}

std::optional<Asset> resolve_asset(std::string_view path) {
    auto asset = resolve_asset_in(embedded_asset_table(), path);
    if (asset && asset->content_type.starts_with("text/html")) {
        asset->body = with_page_policy(std::move(asset->body), current_page_image_policy());
    }
    return asset;
}

}  // namespace tolvarium
