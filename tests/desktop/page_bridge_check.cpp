// The page bridge with real GTK and the real embedded front end, under a display (Xvfb in the
// test run): a reply of several megabytes reaches the page intact, as a body the page fetched
// from the program's scheme, and a small reply sent after it is delivered too; once served, no
// body stays parked.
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

}  // namespace

int main(int argc, char** argv) {
    const std::string avatar = large_avatar();
    const std::string expected = std::to_string(avatar.size()) + ":" + std::to_string(fnv(avatar));
    GtkApp app(check_app_config("com.tolvarium.bridgecheck"));
    AppBuilder builder;
    builder.invoke_handler([&avatar](IpcRequest& request) {
        if (request.command == "vault_get_stored_session_info") {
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
                     [&a](bool shown) {
                         check(shown, "the small reply sent after it is delivered too");
                         check(parked_reply_bodies() == 0, "no body stays parked once served");
                         a.exit(check_failures() == 0 ? 0 : 1);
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
