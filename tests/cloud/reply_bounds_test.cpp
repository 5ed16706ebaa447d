// Replies without end, to every route the program reads: each answer is a stream of "[" that a
// loopback server sends for as long as the client takes it, with no declared length. A reply
// past the size bound must be cut off while it arrives; one inside the size bound but nested
// without end must be refused before any value is built. Either way the request fails, the
// process's memory stays where it was, and the vault is left exactly as it was.

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/token_refresh.hpp"
#include "cloud/client/backend_client.hpp"
#include "cloud/discord/discord_link.hpp"
#include "cloud/oauth/code_exchange.hpp"
#include "cloud/profile/avatar.hpp"
#include "cloud/profile/profile.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud/team/team_requests.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/discord_commands.hpp"
#include "commands/pwned_commands.hpp"
#include "commands/send_commands.hpp"
#include "commands/team_category_commands.hpp"
#include "commands/team_entry_commands.hpp"
#include "commands/team_invitation_commands.hpp"
#include "commands/team_member_commands.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/vault_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// How much the peak may grow over all the routes together. AddressSanitizer holds every freed
// block in its quarantine instead of reusing it, so there the routes' bounded buffers add up;
// a route that kept or parsed the whole reply still costs gigabytes either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kPeakGrowthAllowance = 192 * kMiB;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kPeakGrowthAllowance = 192 * kMiB;
#else
constexpr std::size_t kPeakGrowthAllowance = 64 * kMiB;
#endif
#else
constexpr std::size_t kPeakGrowthAllowance = 64 * kMiB;
#endif
constexpr const char* kUserId = "5a0c2f9e-1d2b-4c3d-8e4f-0a1b2c3d4e5f";
constexpr const char* kEmail = "bounds@example.com";

// Answers every request, whatever its method and path, with `bytes` bytes of "[" sent as
// chunks of 64 KiB: nothing declares the length, and the server holds one chunk and nothing
// else (it is plain sockets, so that what the process's memory shows is the client's). Each
// connection is served on a thread of its own until its reply is sent or the client has gone.
class EndlessReplyServer {
public:
    explicit EndlessReplyServer(std::size_t bytes) : bytes_(bytes) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_, 64), 0);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            for (;;) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection < 0) return;
                std::lock_guard lock(mutex_);
                serving_.emplace_back([this, connection] { serve(connection); });
            }
        });
    }
    ~EndlessReplyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        accepting_.join();
        for (std::thread& thread : serving_) thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve(int connection) const {
        // The request's head, then its body (if any) is left unread: the answer does not wait.
        char head[8192];
        std::size_t got = 0;
        while (got < sizeof head) {
            const auto n = ::recv(connection, head + got, sizeof head - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (std::string_view(head, got).find("\r\n\r\n") != std::string_view::npos) break;
        }
        static const std::string chunk(64 * 1024, '[');
        const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                  "Connection: close\r\n\r\n";
        bool open = send_all(connection, start);
        for (std::size_t sent = 0; open && sent < bytes_; sent += chunk.size()) {
            const std::size_t size = std::min(chunk.size(), bytes_ - sent);
            open = send_all(connection, fmt::format("{:x}\r\n", size)) &&
                   send_all(connection, std::string_view(chunk).substr(0, size)) && send_all(connection, "\r\n");
        }
        if (open) send_all(connection, "0\r\n\r\n");
        ::close(connection);
    }
    static bool send_all(int connection, std::string_view data) {
        while (!data.empty()) {
            const auto n = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::size_t bytes_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread accepting_;
    std::mutex mutex_;
    std::vector<std::thread> serving_;
};

std::size_t peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// One route the program reads, called the way the program calls it; the error text it ended
// with, or "" when it answered success.
struct Route {
    const char* name;
    std::function<std::string(SharedVault&, const BackendApi&)> call;
    // false: not in the nesting case (a reader that is no JSON reader, or one bounded by the
    // reply's size alone)
    bool in_nesting_case = true;
};

template <typename R>
std::string error_of(const R& result) {
    if (result) return "";
    if constexpr (requires { result.error().text(); }) return result.error().text();
    else return result.error();
}

std::vector<Route> every_route() {
    const CloudSession session{"access-token", "refresh-token", kUserId, kEmail, "c2FsdC1vZi10aGUtYWNjdA=="};
    return {
        {"sync pass: revision, listing", [](SharedVault& state, const BackendApi&) { return error_of(trigger_sync(state)); }},
        {"entry listing",
         [](SharedVault&, const BackendApi& c) { return error_of(list_remote_entries(c, "access-token").rows); }},
        {"account revision", [](SharedVault&, const BackendApi& c) { return error_of(read_account_revision(c, "access-token")); }},
        {"account key check",
         [](SharedVault&, const BackendApi& c) { return error_of(fetch_account_key_check(c, "access-token", kUserId)); }},
        {"team categories", [](SharedVault& state, const BackendApi&) { return error_of(commands::team_list_categories(state)); }},
        {"team members (function rows)",
         [](SharedVault& state, const BackendApi&) { return error_of(commands::team_list_members("cat-1", state)); }},
        {"team entries",
         [](SharedVault& state, const BackendApi&) {
             return error_of(commands::team_list_entries("cat-1", make_team_key_text(), state));
         }},
        {"team invitations",
         [](SharedVault& state, const BackendApi&) { return error_of(commands::team_list_invitations("cat-1", state)); }},
        {"team audit log",
         [](SharedVault& state, const BackendApi&) { return error_of(commands::team_list_audit_log("cat-1", 50, state)); }},
        {"own account id", [](SharedVault&, const BackendApi& c) { return error_of(fetch_current_user_id(c, "access-token")); }},
        {"sends", [](SharedVault& state, const BackendApi&) { return error_of(commands::cloud_send_list(state)); }},
        {"profile", [](SharedVault& state, const BackendApi&) { return error_of(fetch_profile(state)); }},
        {"avatar upload",
         [](SharedVault& state, const BackendApi&) {
             return error_of(upload_avatar(state, std::vector<std::uint8_t>(64, 0xff), "a.jpg", "image/jpeg"));
         }},
        {"discord status", [](SharedVault& state, const BackendApi&) { return error_of(commands::cloud_discord_status(state)); }},
        {"discord start", [](SharedVault& state, const BackendApi&) { return error_of(commands::cloud_discord_start(state)); }},
        // A range reply is lines of text: one of brackets is read and holds no match.
        {"breached-password range", [](SharedVault&, const BackendApi&) { return error_of(commands::check_hibp("hunter2")); },
         false},
        {"browser sign-in code exchange",
         [](SharedVault&, const BackendApi& c) {
             OAuthShared shared;
             shared.attempt.set(OAuthAttempt{"state", "verifier"});
             shared.code.set("code");
             shared.announce_callback();
             return error_of(await_oauth_sign_in(shared, c));
         }},
        // The account routes.
        {"token refresh", [session](SharedVault&, const BackendApi& c) { return error_of(refresh_session(c, session)); }},
        {"password grant",
         [](SharedVault&, const BackendApi& c) {
             return error_of(sign_in_with_password(c, kEmail, "master password", "c2FsdC1vZi10aGUtYWNjdA=="));
         }},
        {"second factors", [](SharedVault&, const BackendApi& c) { return error_of(list_mfa_factors(c, "access-token")); }},
    };
}

// A vault file with an account's session, two entries and the settings a signed-in device
// keeps; every environment variable of a service points at the endless server.
class EndlessReplies : public ::testing::Test {
protected:
    void SetUp() override {
        auto path = resolve_db_path();
        ASSERT_TRUE(path) << path.error();
        auto conn = open_database(*path);
        ASSERT_TRUE(conn) << conn.error().text();
        state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
        auto vault = state->lock();
        vault->install_key(test_key(3));
        vault->set_session(CloudSession{"access-token", "refresh-token", kUserId, kEmail, "c2FsdC1vZi10aGUtYWNjdA=="});
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"cloud_user_id", kUserId}, {"cloud_email", kEmail}, {"cloud_refresh_token", "refresh-token"},
                 {"cloud_enc_salt", "c2FsdC1vZi10aGUtYWNjdA=="}, {"display_name", "Ana"}}) {
            ASSERT_TRUE(vault->set_setting(key, value));
        }
        EntryInput first;
        first.title = "bank";
        first.password = "one";
        ASSERT_TRUE(vault->add_entry(first));
        EntryInput second;
        second.title = "mail";
        second.password = "two";
        ASSERT_TRUE(vault->add_entry(second));
        set_telemetry_sender(*state, [](TelemetryEvent) {});
    }

    struct Contents {
        std::vector<Entry> entries;
        std::vector<std::optional<std::string>> settings;
        bool operator==(const Contents&) const = default;
    };
    Contents contents() {
        auto vault = state->lock();
        Contents now;
        now.entries = statements::select_all_entries(vault->connection()).value_or(std::vector<Entry>{});
        for (const char* key : {"cloud_user_id", "cloud_email", "cloud_refresh_token", "cloud_enc_salt", "display_name",
                                "avatar_url", "sync_revision_seen"}) {
            now.settings.push_back(vault->get_setting(key));
        }
        return now;
    }

    // Every route against replies of `bytes` bytes of "[": each fails, the peak memory of the
    // process grows by less than `allowance`, and the vault is unchanged.
    void every_route_refuses(std::size_t bytes, bool nesting_case) {
        EndlessReplyServer server(bytes);
        ScopedEnv backend("TOLVARIUM_SUPABASE_URL", server.url());
        ScopedEnv worker("TOLVARIUM_WORKER_URL", server.url());
        ScopedEnv media("TOLVARIUM_MEDIA_URL", server.url() + "/upload");
        ScopedEnv pwned("TOLVARIUM_PWNED_URL", server.url());
        const Contents before = contents();
        ASSERT_EQ(before.entries.size(), 2u);
        const HttpBackendApi client = HttpBackendApi::from_environment();
        const std::size_t peak_before = peak_rss_bytes();
        for (const Route& route : every_route()) {
            if (nesting_case && !route.in_nesting_case) continue;
            const std::string error = route.call(*state, client);
            EXPECT_NE(error, "") << route.name << " answered success";
            const std::size_t grown = peak_rss_bytes() - peak_before;
            // One route that keeps the whole reply would take hundreds of MiB: stop there.
            ASSERT_LT(grown, kPeakGrowthAllowance) << route.name << " (" << error << ")";
        }
        EXPECT_TRUE(contents() == before) << "the vault changed";
        EXPECT_TRUE(state->lock()->session().has_value());
    }

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    std::shared_ptr<SharedVault> state;
};

TEST_F(EndlessReplies, FortyMegabytesAreCutOffWhileTheyArrive) { every_route_refuses(40 * kMiB, false); }

TEST_F(EndlessReplies, ThreeMegabytesOfNestingAreRefusedBeforeAnyValueIsBuilt) { every_route_refuses(3 * kMiB, true); }

}  // namespace
}  // namespace tolvarium::testing
