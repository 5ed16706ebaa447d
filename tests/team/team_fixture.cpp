#include "team_fixture.hpp"

#include "cloud/account/account.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/team_category_commands.hpp"
#include "commands/team_invitation_commands.hpp"
#include "commands/team_member_commands.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::testing {
namespace {

constexpr const char* kSalt = "c2FsdC1vZi10aGUtYWNjdA==";
constexpr const char* kMaster = kTeamMasterPassword;

}  // namespace

void TeamTest::SetUp() {
    auto started = standins::StandIns::start();
    ASSERT_TRUE(started) << started.error();
    standins = std::move(*started);
    url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url());
    key = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key());
    worker = std::make_unique<ScopedEnv>("TOLVARIUM_WORKER_URL", standins->worker_url());
}

TeamAccount TeamTest::create_account(const std::string& name) {
    TeamAccount account;
    account.email = name + "@example.com";
    account.id = standins->create_user(account.email, derive_cloud_auth_secret(kMaster, account.email),
                                       {{"enc_salt", kSalt}});
    account.data = std::make_unique<TempDir>();
    return account;
}

TeamAccount& TeamTest::sign_up(const std::string& name) {
    TeamAccount account = create_account(name);
    // Each device resolves its files under its own data folder.
    ScopedEnv xdg("XDG_DATA_HOME", account.data->path().string());
    auto path = resolve_db_path();
    EXPECT_TRUE(path) << path.error();
    auto conn = open_database(*path);
    EXPECT_TRUE(conn) << conn.error().text();
    account.state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    account_of(*account.state).sync_pass = nullptr;  // team rows are synced by the team calls alone
    auto signed_in = sign_in_by_password(*account.state, account.email, kMaster);
    EXPECT_TRUE(signed_in) << signed_in.error();
    return accounts[name] = std::move(account);
}

std::string TeamTest::mailed_invitation_token(const std::string& email) const {
    std::string token;
    for (const auto& message : standins->mailbox(email)) {
        if (message.value("kind", "") != "team_invite") continue;
        auto link = message.value("link", "");
        auto at = link.find("token=");
        token = at == std::string::npos ? "" : link.substr(at + 6);
    }
    return token;
}

void TeamTest::accept(TeamAccount& who, const std::string& invitation_token) {
    auto session = with_team_session(*who.state);
    ASSERT_TRUE(session) << session.error();
    const BackendClient client = BackendClient::create();
    auto reply = client.send(HttpMethod::Post, client.rest_url("/rpc/accept_team_invitation"), session->access_token,
                             nlohmann::json{{"p_token", invitation_token}});
    ASSERT_TRUE(reply) << reply.error().text();
    ASSERT_TRUE(reply->is_success()) << reply->status << " " << reply->body;
}

nlohmann::json TeamTest::rows(const std::string& table, const std::string& category_id) const {
    auto out = nlohmann::json::array();
    for (const auto& row : standins->table_rows(table)) {
        auto column = table == "team_categories" ? "id" : "team_category_id";
        if (row.value(column, "") == category_id) out.push_back(row);
    }
    return out;
}

void ThreeMemberTeamTest::SetUp() {
    using namespace tolvarium::commands;
    TeamTest::SetUp();
    if (HasFatalFailure()) return;
    auto& owner = sign_up("olga");
    sign_up("adam");
    sign_up("mia");
    auto created = team_create_category("Equipo", *owner.state);
    ASSERT_TRUE(created) << created.error();
    category = (*created)["id"];
    category_key = (*created)["enc_key"];
    for (const char* name : {"adam", "mia"}) {
        auto invited = team_invite(category, "Equipo", std::string(" ") + name + "@Example.COM ", *owner.state);
        ASSERT_TRUE(invited) << invited.error();
        EXPECT_TRUE((*invited)["email_sent"].get<bool>()) << (*invited)["email_error"];
        auto mailed = mailed_invitation_token(accounts[name].email);
        ASSERT_EQ(mailed, (*invited)["token"].get<std::string>());
        accept(accounts[name], mailed);
    }
    auto promoted = team_set_member_role(category, accounts["adam"].id, "admin", "adam", *owner.state);
    ASSERT_TRUE(promoted) << promoted.error();
}

FeatureUseRecorder::FeatureUseRecorder(const std::map<std::string, TeamAccount>& accounts) {
    for (const auto& [name, account] : accounts) {
        if (!account.state) continue;
        states_.push_back(account.state);
        set_telemetry_sender(*account.state, [seen = seen_](TelemetryEvent event) {
            if (event.name != "feature_used") return;
            std::lock_guard lock(seen->mutex);
            seen->names.push_back(event.properties.value("name", ""));
        });
    }
}

FeatureUseRecorder::~FeatureUseRecorder() {
    for (const auto& state : states_) set_telemetry_sender(*state, {});
}

std::vector<std::string> FeatureUseRecorder::names() const {
    std::lock_guard lock(seen_->mutex);
    return seen_->names;
}

}  // namespace tolvarium::testing
