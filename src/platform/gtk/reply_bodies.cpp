#include "platform/gtk/reply_bodies.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <chrono>
#include <unordered_map>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/small_piece_stream.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

using Clock = std::chrono::steady_clock;
// A page fetches its body at once; one not fetched by then belongs to a page that went away.
constexpr auto kUnclaimedLifetime = std::chrono::minutes(2);

struct Parked {
    GWeakRef* view;  // the web view it is for; empty once that view is gone
    std::vector<std::string> pieces;
    Clock::time_point parked_at;
};

void release(Parked& parked) {
    g_weak_ref_clear(parked.view);
    g_free(parked.view);
    parked.view = nullptr;
}

std::size_t g_served = 0;

std::unordered_map<std::string, Parked>& parked_bodies() {
    static std::unordered_map<std::string, Parked> bodies;
    return bodies;
}

void drop_unclaimed(Clock::time_point now) {
    auto& bodies = parked_bodies();
    for (auto it = bodies.begin(); it != bodies.end();) {
        GObjectPtr<GObject> owner(static_cast<GObject*>(g_weak_ref_get(it->second.view)));
        if (!owner || now - it->second.parked_at > kUnclaimedLifetime) {
            release(it->second);
            it = bodies.erase(it);
        } else {
            ++it;
        }
    }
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

std::string park_reply_body(WebKitWebView* view, std::vector<std::string> pieces) {
    const auto now = Clock::now();
    drop_unclaimed(now);
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, view);
    std::string name = fresh_name();
    parked_bodies().emplace(name, Parked{weak, std::move(pieces), now});
    return name;
}

bool serve_reply_body(WebKitURISchemeRequest* request) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path != nullptr ? raw_path : "";
    if (!path.starts_with(kReplyBodyPath)) return false;
    auto& bodies = parked_bodies();
    const auto it = bodies.find(std::string(path.substr(kReplyBodyPath.size())));
    if (it == bodies.end()) {
        finish_with_error(request, "no such reply");
        return true;
    }
    GObjectPtr<GObject> owner(static_cast<GObject*>(g_weak_ref_get(it->second.view)));
    if (!owner || owner.get() != G_OBJECT(webkit_uri_scheme_request_get_web_view(request))) {
        module_logger("platform")->warn("refused a reply body to a view it was not for");
        finish_with_error(request, "no such reply");
        return true;
    }
    // Each piece moves into the stream's bytes, which free it once read: nothing is copied here.
    // WebKit reads the stream in pieces small enough to travel inside their messages to the web
    // process (small_piece_stream.hpp).
    GObjectPtr<GInputStream> stream(small_piece_memory_stream_new());
    gint64 size = 0;
    for (std::string& piece : it->second.pieces) {
        auto* owned = new std::string(std::move(piece));
        size += static_cast<gint64>(owned->size());
        GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                   +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes);
        g_bytes_unref(bytes);
    }
    release(it->second);
    bodies.erase(it);
    webkit_uri_scheme_request_finish(request, stream.get(), size, "application/json");
    ++g_served;
    return true;
}

std::size_t parked_reply_bodies() { return parked_bodies().size(); }

std::size_t served_reply_bodies() { return g_served; }

}  // namespace tolvarium::gtk
