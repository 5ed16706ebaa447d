// tolvarium-testhost [--port N]: the whole program on the headless backend, driven over HTTP on
// 127.0.0.1 (app/testhost/testhost_server.hpp). Its first line on standard output is
// "READY <port> <token>". A test tool: never installed.

#include <charconv>
#include <cstdio>
#include <string_view>

#include "app/startup/run.hpp"
#include "app/testhost/backend_test_timeout.hpp"
#include "app/testhost/background_test_periods.hpp"
#include "app/testhost/test_clock_skew.hpp"
#include "app/testhost/command_timing.hpp"
#include "app/testhost/oauth_test_timings.hpp"
#include "app/testhost/testhost_server.hpp"
#include "platform/app_handle.hpp"
#include "platform/headless/headless_app.hpp"
#include "platform/paths.hpp"

namespace {

bool parse_port(int argc, char** argv, std::uint16_t& port) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg != "--port" || i + 1 >= argc) return false;
        std::string_view value = argv[++i];
        unsigned parsed = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (ec != std::errc() || end != value.data() + value.size() || parsed > 65535) return false;
        port = static_cast<std::uint16_t>(parsed);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvarium;
    std::uint16_t port = 0;
    if (!parse_port(argc, argv, port)) {
        std::fprintf(stderr, "usage: tolvarium-testhost [--port N]\n");
        return 2;
    }
    apply_backend_test_timeout();
    apply_test_clock_skew();
    return run([port](AppConfig config, const AppBuilder& builder) -> std::expected<int, StartError> {
        // Updates the tests install land beside the test's own data, never beside the build.
        if (auto data = app_data_dir()) config.updater.install_root = (*data / "installed-program").string();
        HeadlessApp app(std::move(config));
        const std::string token = make_testhost_token();
        TestHostServer server(app, token);
        AppBuilder serving = builder;
        serving.invoke_handler(timed_command_handler(builder.command_handler()));
        // The HTTP side opens once set-up has succeeded, so no request ever meets a half-built
        // program.
        serving.setup([&, hook = builder.setup_hook()](App& a) -> std::expected<void, std::string> {
            if (hook) {
                if (auto ready = hook(a); !ready) return ready;
            }
            if (auto oauth = a.states().try_get<OAuthShared>()) apply_oauth_test_timings(oauth->timings);
            auto bound = server.start(port);
            if (!bound) return std::unexpected(bound.error());
            std::printf("READY %u %s\n", static_cast<unsigned>(*bound), token.c_str());
            std::fflush(stdout);
            return {};
        });
        auto ran = app.run(serving);
        server.stop();
        release_app_handle(app);
        return ran;
    }, background_test_periods());
}
