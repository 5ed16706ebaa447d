// The page bridge with real GTK and the real embedded front end, under a display (Xvfb in the
// test run): a reply of several megabytes reaches the page intact, as a body the page fetched
// from the program's scheme, and a small reply sent after it is delivered too; once served, no
// body stays parked. A call the page fetches through the scheme (POST /__call with the text it
// would post) reaches the handler as a request of its window and comes back as the response
// body, a large one intact and a failure as its text; a GET of the same path is refused.
//
// The native side answers the three commands of the unlock screen: the stored account (so the
// page shows the unlock screen), a display name, and an avatar whose data address is the large
// reply. The page puts both into the screen, where the check reads them back.

#include <cstdio>
#include <cstdint>
#include <gtk/gtk.h>
#include <string>

#include "check_steps.hpp"
#include "platform/app_builder.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/reply_bodies.hpp"

#include <nlohmann/json.hpp>

using namespace tolvarium;
using namespace tolvarium::gtk;
using namespace tolvarium::desktop_checks;

namespace {

// About 6 MB of Base64 that differs everywhere, so a lost, doubled or reordered piece shows.
std::string large_avatar() {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:image/png;base64,";
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < 6 * 1024 * 1024; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        url.push_back(digits[x % 64]);
    }
    return url;
}

// FNV-1a over the text's UTF-16 code units, as the page computes it below.
std::uint32_t fnv(const std::string& ascii) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : ascii) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

constexpr const char* kDisplayName = "Ana Núñez";

// Fetched calls, asked from the page, each outcome stored under its key as text.
constexpr const char* kFetchedCalls = R"js(
(() => {
  window.__fetched = {};
  // Sent as the page's transport sends it.
  const post = (key, cmd, args) => fetch("/__call", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ id: 7, cmd, args }) })
    .then((r) => r.json())
    .then((reply) => {
      const s = typeof reply.value === "string" ? reply.value : "";
      let h = 2166136261; for (let i = 0; i < s.length; i++) { h ^= s.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
      window.__fetched[key] = reply.ok ? s.length + ":" + h : "error " + reply.error;
    }, (e) => { window.__fetched[key] = "failed " + e; });
  post("large", "fetched_echo", { ask: "large" });
  post("failure", "fetched_failure", {});
  fetch("/__call").then((r) => { window.__fetched.get = "answered " + r.status; }, () => { window.__fetched.get = "refused"; });
  return "asked";
})()
)js";

void fetched_calls(App& a, std::shared_ptr<GtkWebWindow> window) {
    window->evaluate(kFetchedCalls, [&a, window](auto) {
        const std::string expected = [] {
            const std::string avatar = large_avatar();
            return std::to_string(avatar.size()) + ":" + std::to_string(fnv(avatar));
        }();
        wait_for(window, "window.__fetched.large ?? ''", expected, 300, [&a, window](bool intact) {
            check(intact, "a fetched call reaches its handler from its window and its 6 MB reply is the body, intact");
            wait_for(window, "window.__fetched.failure ?? ''", "error El vault está bloqueado", 50, [&a, window](bool failed) {
                check(failed, "a fetched call's failure comes back as its text");
                wait_for(window, "window.__fetched.get ?? ''", "refused", 50, [&a](bool refused) {
                    check(refused, "a fetched call that is not a POST is refused");
                    check(parked_reply_bodies() == 0, "a fetched call parks no body");
                    a.exit(check_failures() == 0 ? 0 : 1);
                });
            });
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string avatar = large_avatar();
    const std::string expected = std::to_string(avatar.size()) + ":" + std::to_string(fnv(avatar));
    GtkApp app(check_app_config("com.tolvarium.bridgecheck"));
    AppBuilder builder;
    builder.invoke_handler([&avatar](IpcRequest& request) {
        if (request.command == "fetched_echo") {
            // The arguments and the caller's window come through, and a reply of megabytes goes back.
            const bool from_main = request.window && request.window->label() == "main";
            const auto* args = std::get_if<nlohmann::json>(&request.payload);
            if (!from_main || args == nullptr || args->value("ask", "") != "large") {
                request.reply.reject("not the main window's request");
            } else {
                request.reply.resolve("\"" + avatar + "\"");
            }
        } else if (request.command == "fetched_failure") {
            request.reply.reject("El vault está bloqueado");
        } else if (request.command == "vault_get_stored_session_info") {
            request.reply.resolve("\"ana@example.com\"");
        } else if (request.command == "vault_get_avatar") {
            request.reply.resolve("\"" + avatar + "\"");
        } else if (request.command == "vault_get_setting") {
            request.reply.resolve(std::string("\"") + kDisplayName + "\"");
        } else {
            request.reply.resolve("null");
        }
        return true;
    });
    builder.setup([&](App& a) -> std::expected<void, std::string> {
        auto window = std::dynamic_pointer_cast<GtkWebWindow>(a.get_window("main"));
        if (!window) return std::unexpected(std::string("no main window"));
        after(90000, [&a] {
            check(false, "finished within 90 s");
            a.exit(1);
        });
        const std::string read_avatar =
            "(() => { const s = document.querySelector('[data-screen=\"unlock\"] img')?.getAttribute('src') ?? '';"
            " let h = 2166136261; for (let i = 0; i < s.length; i++) { h ^= s.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }"
            " return s.length + ':' + h; })()";
        wait_for(window, read_avatar, expected, 300, [&a, window](bool intact) {
            check(intact, "a 6 MB reply reaches the page intact");
            check(served_reply_bodies() == 1, "it came as the one body the page fetched from the scheme");
            wait_for(window, "document.querySelector('[data-screen=\"unlock\"] h1')?.textContent ?? ''", kDisplayName, 50,
                     [&a, window](bool shown) {
                         check(shown, "the small reply sent after it is delivered too");
                         check(parked_reply_bodies() == 0, "no body stays parked once served");
                         fetched_calls(a, window);
                     });
        });
        return {};
    });
    auto code = app.run(builder, argc, argv);
    if (!code) {
        std::printf("FAILED: %s\n", code.error().message.c_str());
        return 1;
    }
    std::printf("page bridge: %d failed\n", check_failures());
    return *code;
}
