#include "cloud_fixture.hpp"

#include <httplib.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "cloud/account/account.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::testing {
namespace {

// A loopback port that was free a moment ago and has no listener now.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

standins::FaultSpec refresh_refusal(int status, std::string body) {
    standins::FaultSpec fault;
    fault.method = "POST";
    fault.path = "/auth/v1/token";
    fault.query_contains = "grant_type=refresh_token";
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

void CloudTest::SetUp() {
    auto started = standins::StandIns::start();
    ASSERT_TRUE(started) << started.error();
    standins = std::move(*started);
    url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url());
    key = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key());
    auto path = resolve_db_path();
    ASSERT_TRUE(path) << path.error();
    auto conn = open_database(*path);
    ASSERT_TRUE(conn) << conn.error().text();
    state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    // A sign-in here stops at the account: a suite that wants its pass sets one.
    account_of(*state).sync_pass = nullptr;
}

std::string CloudTest::give_verified_factor(const std::string& email, const std::string& master) {
    using nlohmann::json;
    httplib::Client client(standins->base_url());
    httplib::Headers headers{{"apikey", standins->anon_key()}};
    auto grant = client.Post("/auth/v1/token?grant_type=password", headers,
                             json{{"email", email}, {"password", derive_cloud_auth_secret(master, email)}}.dump(),
                             "application/json");
    if (!grant || grant->status != 200) {
        ADD_FAILURE() << "the account's password grant failed";
        return "";
    }
    headers.emplace("Authorization", "Bearer " + json::parse(grant->body)["access_token"].get<std::string>());
    auto enrolled = client.Post("/auth/v1/factors", headers, R"({"factor_type":"totp","friendly_name":"Otro"})", "application/json");
    if (!enrolled || enrolled->status != 200) {
        ADD_FAILURE() << "enrolling the factor failed";
        return "";
    }
    const std::string factor = json::parse(enrolled->body)["id"];
    auto challenge = client.Post("/auth/v1/factors/" + factor + "/challenge", headers, "", "application/json");
    auto code = client.Get("/__test/totp?factor_id=" + factor);
    if (!challenge || !code) {
        ADD_FAILURE() << "the factor's challenge failed";
        return "";
    }
    auto verified = client.Post("/auth/v1/factors/" + factor + "/verify", headers,
                                json{{"challenge_id", json::parse(challenge->body)["id"]},
                                     {"code", json::parse(code->body)["code"]}}.dump(),
                                "application/json");
    if (!verified || verified->status != 200) {
        ADD_FAILURE() << "verifying the factor failed";
        return "";
    }
    return factor;
}

std::string CloudTest::create_account(const std::string& email, const std::string& master, const std::string& salt) {
    nlohmann::json metadata = nlohmann::json::object();
    if (!salt.empty()) metadata["enc_salt"] = salt;
    return standins->create_user(email, derive_cloud_auth_secret(master, normalize_email(email)), metadata);
}

void CloudTest::sign_in(const std::string& email, const std::string& master) {
    auto signed_in = sign_in_by_password(*state, email, master);
    ASSERT_TRUE(signed_in) << signed_in.error();
}

std::size_t CloudTest::grant_requests(const std::string& grant) const {
    std::size_t count = 0;
    for (const auto& request : standins->requests_to("POST", "/auth/v1/token")) {
        if (request.query == "grant_type=" + grant) ++count;
    }
    return count;
}

void CloudTest::take_backend_offline() {
    url.reset();  // first, so that its restoring the old value does not undo the new one
    url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", "http://127.0.0.1:" + std::to_string(closed_port()));
}

std::string CloudTest::data_dir() const { return (tmp.path() / "com.tolvarium.desktop").string(); }

std::string CloudTest::setting_in(const std::string& file, const std::string& key_name) const {
    std::string value;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((data_dir() + "/" + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key_name.c_str(), -1, SQLITE_TRANSIENT);
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

}  // namespace tolvarium::testing
