#include "platform/gtk/web_context.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/config/embedded_assets.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/page_bridge.hpp"
#include "platform/gtk/reply_bodies.hpp"
#include "platform/gtk/small_piece_stream.hpp"
#include "platform/paths.hpp"
#include "platform/session_icons.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// An entry icon, from the icons kept for the run or else asked of the icon service once; the
// request is answered on the UI thread whichever thread the icon arrives on.
void serve_icon(WebKitURISchemeRequest* request) {
    std::string host;
    int size = 0;
    if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr)) {
        if (const char* query = g_uri_get_query(uri)) {
            if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
                if (auto* domain = static_cast<const char*>(g_hash_table_lookup(params, "domain"))) host = domain;
                if (auto* sz = static_cast<const char*>(g_hash_table_lookup(params, "sz"))) size = std::atoi(sz);
                g_hash_table_unref(params);
            }
        }
        g_uri_unref(uri);
    }
    g_object_ref(request);
    SessionIcons::process().get(host, size, [request](std::optional<EntryIconImage> icon) {
        auto* answer = new std::pair<WebKitURISchemeRequest*, std::optional<EntryIconImage>>(request, std::move(icon));
        g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<WebKitURISchemeRequest*, std::optional<EntryIconImage>>> owned(
                static_cast<std::pair<WebKitURISchemeRequest*, std::optional<EntryIconImage>>*>(data));
            auto& [req, found] = *owned;
            if (!found) {
                finish_not_found(req);
            } else {
                auto* body = new std::string(std::move(found->body));
                GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                           +[](gpointer kept) { delete static_cast<std::string*>(kept); }, body);
                GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
                webkit_uri_scheme_request_finish(req, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)),
                                                 found->content_type.c_str());
                g_bytes_unref(bytes);
            }
            g_object_unref(req);
            return G_SOURCE_REMOVE;
        }, answer);
    });
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    if (serve_reply_body(request) || serve_fetched_call(request)) return;
    if (const char* icon_path = webkit_uri_scheme_request_get_path(request);
        icon_path != nullptr && std::string_view(icon_path) == kIconPath) {
        return serve_icon(request);
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = resolve_asset(path != nullptr ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The decompressed body moves into the stream's bytes, which free it once read: a file is held
    // once per request, not copied a second time.
    const auto size = static_cast<gint64>(asset->body.size());
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               +[](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
    // Read in small pieces, which reach the web process inside their messages (small_piece_stream.hpp).
    GObjectPtr<GInputStream> stream(small_piece_memory_stream_new());
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes);
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream.get(), size, asset->content_type.c_str());
    module_logger("platform")->debug("served {}", path != nullptr ? path : "/");
}

}  // namespace

std::string app_page_uri(std::string_view page) {
    std::string uri = std::string(kAppScheme) + "://app/";
    if (!page.empty() && page.front() == '/') page.remove_prefix(1);
    uri.append(page);
    return uri;
}

void load_app_page(WebKitWebView* view, std::string_view page) {
    const std::string uri = app_page_uri(page);
    std::string path(page.substr(0, page.find_first_of("?#")));
    if (!path.starts_with('/')) path.insert(0, 1, '/');
    auto asset = resolve_asset(path);
    if (asset && asset->content_type.starts_with("text/html")) {
        webkit_web_view_load_html(view, asset->body.c_str(), uri.c_str());
    } else {
        webkit_web_view_load_uri(view, uri.c_str());
    }
}

bool is_app_uri(std::string_view uri) { return uri.starts_with(std::string(kAppScheme) + "://app/"); }

WebKitWebContext* shared_web_context() {
    static WebKitWebContext* context = [] {
        std::string base = (app_data_dir().value_or(std::filesystem::temp_directory_path()) / "webview").string();
        GObjectPtr<WebKitWebsiteDataManager> data(
            webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                            (base + "/cache").c_str(), nullptr));
        // The web process measures its own footprint on a timer by reading and parsing the whole
        // of /proc/self/smaps, a walk over every page it maps: about 20 ms of its main thread each
        // time with a large vault's list in the page, twice a minute at the engine's 30 s, which
        // was most of what an idle window cost beyond a bare view. The measure only decides
        // whether to give caches back once the process nears its limit (a third of it, gigabytes
        // away for this page); the system's own low-memory signal still reaches it at once through
        // this process's monitor. So it is taken every few minutes instead.
        std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> memory(
            webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
        webkit_memory_pressure_settings_set_poll_interval(memory.get(), kWebProcessFootprintCheckSeconds);
        // The context lives for the process: its reference is never given back.
        auto* ctx = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                    "memory-pressure-settings", memory.get(), nullptr));
        webkit_web_context_register_uri_scheme(ctx, kAppScheme, serve_asset, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
        // Our pages get a secure origin of their own, like https, so local storage works.
        webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
        ask_download_destinations(ctx);
        return ctx;
    }();
    return context;
}

}  // namespace tolvarium::gtk
