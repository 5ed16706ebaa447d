#include "platform/gtk/reply_bodies.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <chrono>
#include <set>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/parked_reply_store.hpp"
#include "platform/gtk/small_piece_stream.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

using Clock = ParkedReplyStore::Clock;

std::size_t g_served = 0;

ParkedReplyStore& store() {
    static ParkedReplyStore parked;
    return parked;
}

// The views whose going drops their bodies (a weak reference notified at finalization).
std::set<const void*>& watched_views() {
    static std::set<const void*> views;
    return views;
}

void on_view_finalized(gpointer, GObject* view) {
    store().drop_owner(view);
    watched_views().erase(view);
}

void watch(WebKitWebView* view) {
    if (!watched_views().insert(view).second) return;
    g_object_weak_ref(G_OBJECT(view), &on_view_finalized, nullptr);
}

// Drops what outlived its lifetime; one timer per parked body, run just after its end.
void drop_expired_later() {
    const auto delay = store().limits().lifetime + std::chrono::milliseconds(50);
    g_timeout_add(static_cast<guint>(delay.count()), +[](gpointer) -> gboolean {
        store().drop_expired(Clock::now());
        return G_SOURCE_REMOVE;
    }, nullptr);
}

std::string fresh_name() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Only the program's own pages reach the scheme, and a body goes only to its own view:
        // the name need not be secret to be safe, only unique.
        static std::uint64_t counter = 0;
        return fmt::format("n{:016x}{:016x}", ++counter, static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
    }
    std::string name;
    for (unsigned char b : bytes) name += fmt::format("{:02x}", b);
    return name;
}

void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

std::optional<std::string> park_reply_body(WebKitWebView* view, std::vector<std::string> pieces) {
    std::string name = fresh_name();
    if (!store().park(name, view, std::move(pieces), Clock::now())) return std::nullopt;
    watch(view);
    drop_expired_later();
    return name;
}

bool serve_reply_body(WebKitURISchemeRequest* request) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path != nullptr ? raw_path : "";
    if (!path.starts_with(kReplyBodyPath)) return false;
    auto pieces = store().take(path.substr(kReplyBodyPath.size()), webkit_uri_scheme_request_get_web_view(request),
                               Clock::now());
    if (!pieces) {
        finish_with_error(request, "no such reply");
        return true;
    }
    finish_with_json_body(request, std::move(*pieces));
    ++g_served;
    return true;
}

void finish_with_json_body(WebKitURISchemeRequest* request, std::vector<std::string> pieces) {
    // Each piece moves into the stream's bytes, which wipe and free it once read: nothing is
    // copied here. WebKit reads the stream in pieces small enough to travel inside their
    // messages to the web process (small_piece_stream.hpp).
    GObjectPtr<GInputStream> stream(small_piece_memory_stream_new());
    gint64 size = 0;
    for (std::string& piece : pieces) {
        auto* owned = new std::string(std::move(piece));
        size += static_cast<gint64>(owned->size());
        GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), +[](gpointer p) {
            auto* text = static_cast<std::string*>(p);
            wipe_piece(*text);
            delete text;
        }, owned);
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes);
        g_bytes_unref(bytes);
    }
    webkit_uri_scheme_request_finish(request, stream.get(), size, "application/json");
}

void drop_all_reply_bodies() { store().drop_all(); }

std::size_t parked_reply_bodies() { return store().count(); }

std::size_t served_reply_bodies() { return g_served; }

}  // namespace tolvarium::gtk
