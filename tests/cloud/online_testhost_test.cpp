// Recovery codes, sends, the breached-password check and Discord linking through the testhost's
// real dispatcher, against the stand-ins.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <set>
#include <thread>

#include "cloud/auth/account_secret.hpp"
#include "cloud_fixture.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"
#include "standins/standins.hpp"
#include "support/base64.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kMaster = kMasterPassword;
constexpr const char* kNoSession = "No hay sesión cloud activa";

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }
json failed(const std::string& text) { return {{"ok", false}, {"error", text}, {"status", 200}}; }

// The link's key (URL-safe Base64 without padding) as the share page reads it.
SecretKey key_of_link(const std::string& url) {
    std::string key = url.substr(url.find("#key=") + 5);
    for (char& c : key) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (key.size() % 4 != 0) key += '=';
    auto bytes = base64_decode(key);
    EXPECT_TRUE(bytes && bytes->size() == 32) << url;
    std::array<std::uint8_t, 32> raw{};
    if (bytes && bytes->size() == 32) std::copy(bytes->begin(), bytes->end(), raw.begin());
    return SecretKey(raw);
}

class OnlineThroughTestHost : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = standins::StandIns::start();
        ASSERT_TRUE(started) << started.error();
        standins = std::move(*started);
        env.push_back(std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url()));
        env.push_back(std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key()));
        env.push_back(std::make_unique<ScopedEnv>("TOLVARIUM_WORKER_URL", standins->worker_url()));
        env.push_back(std::make_unique<ScopedEnv>("TOLVARIUM_PWNED_URL", standins->pwned_url()));
        env.push_back(std::make_unique<ScopedEnv>("TOLVARIUM_SHARE_URL", standins->share_url()));
        account_id = standins->create_user("ana@example.com", derive_cloud_auth_secret(kMaster, "ana@example.com"),
                                           {{"enc_salt", kAccountSalt}});
        ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", account_id}}));
        host = std::make_unique<TestHostProcess>(tmp.path().string());
        ASSERT_TRUE(host->ready()) << host->ready_line();
    }

    void sign_in() { ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}), ok(nullptr)); }

    json profile_copy() const {
        for (const auto& row : standins->table_rows("user_profiles")) {
            if (row["id"] == account_id) return row["recovery_codes_json"];
        }
        return "no profile row";
    }

    std::int64_t add_login(const std::string& title, const std::string& password) {
        json added = host->call("add_entry", {{"entry", {{"title", title}, {"username", "ana"}, {"password", password},
                                                         {"url", ""}, {"notes", ""}, {"category", "General"}}}});
        EXPECT_TRUE(added["ok"].get<bool>()) << added.dump();
        return added["value"].get<std::int64_t>();
    }

    // What the share page gets when it opens a send: the row, or the refusal.
    httplib::Result open_send(const std::string& id) const {
        httplib::Client client(standins->base_url());
        return client.Post("/share/open", json{{"id", id}}.dump(), "application/json");
    }

    TempDir tmp;
    std::unique_ptr<standins::StandIns> standins;
    std::vector<std::unique_ptr<ScopedEnv>> env;
    std::string account_id;
    std::unique_ptr<TestHostProcess> host;
};

TEST_F(OnlineThroughTestHost, RecoveryCodesUnlockOnceAndTheAccountCopyWorksOnAnotherDevice) {
    sign_in();
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", false}, {"remaining", 0}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    EXPECT_EQ(host->call("recovery_generate", {{"masterPassword", "no es la mía"}}), failed("Contraseña maestra incorrecta"));

    json generated = host->call("recovery_generate", {{"masterPassword", kMaster}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    const json codes = generated["value"];
    ASSERT_EQ(codes.size(), 8u);
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", true}, {"remaining", 8}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    // The account keeps the codes as hashes beside their records, never readable by address.
    EXPECT_EQ(standins->table_rows("recovery_codes").size(), 8u);
    EXPECT_TRUE(profile_copy().is_null()) << profile_copy();

    // Typed in lower case without hyphens: the same code.
    std::string typed = codes[2].get<std::string>();
    std::erase(typed, '-');
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", typed}}), ok({{"master_password", kMaster}, {"factor_id", nullptr}}));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", codes[2]}}), failed("Código de recuperación ya usado"));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA"}}), failed("Código de recuperación incorrecto"));
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", true}, {"remaining", 7}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));

    // A second device, never signed in: the code used on the first is spent there too.
    TempDir other_home;
    TestHostProcess other(other_home.path().string());
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.call("recovery_unlock", {{"code", codes[0]}}),
              failed("No hay códigos de recuperación configurados en este dispositivo"));
    EXPECT_EQ(other.call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", codes[2]}}),
              failed("Código de recuperación ya usado"));
    EXPECT_EQ(other.call("recovery_unlock_remote", {{"email", "  Ana@Example.COM "}, {"code", codes[3]}}), ok(kMaster));
    EXPECT_EQ(other.call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA"}}),
              failed("Código de recuperación incorrecto"));
    // An address without codes is answered exactly as a wrong code: the answer tells no address apart.
    EXPECT_EQ(other.call("recovery_unlock_remote", {{"email", "nadie@example.com"}, {"code", codes[0]}}),
              failed("Código de recuperación incorrecto"));
    EXPECT_EQ(other.call("recovery_unlock_remote", {{"email", "   "}, {"code", codes[0]}}), failed("Falta el email"));
    auto fetches = standins->requests_to("POST", "/rest/v1/rpc/spend_recovery_code");
    ASSERT_EQ(fetches.size(), 5u);
    EXPECT_EQ(json::parse(fetches[2].body).value("p_email", ""), "ana@example.com");
    EXPECT_EQ(fetches[2].body.find(codes[3].get<std::string>().substr(0, 9)), std::string::npos) << "only the hash travels";

    // The codes wrap the old master password: a change clears them here and in the account.
    EXPECT_EQ(host->call("vault_change_password", {{"oldPassword", kMaster}, {"newPassword", "otra clave larga"}}), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", false}, {"remaining", 0}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    EXPECT_TRUE(profile_copy().is_null()) << profile_copy();
    const json retired = other.call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", codes[0]}});
    EXPECT_NE(retired.value("error", "").find("antes del último cambio de contraseña maestra"), std::string::npos) << retired;
}

TEST_F(OnlineThroughTestHost, AnAccountCopyThatCannotBeWrittenNeverCostsTheCodes) {
    EXPECT_EQ(host->call("recovery_generate", {{"masterPassword", kMaster}}), failed("El vault está bloqueado"));
    sign_in();
    standins->add_fault({.method = "PATCH", .path = "/rest/v1/user_profiles", .status = 500, .body = "{}"});
    json generated = host->call("recovery_generate", {{"masterPassword", kMaster}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    EXPECT_EQ(generated["value"].size(), 8u);
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", true}, {"remaining", 8}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    EXPECT_TRUE(profile_copy().is_null());
}

TEST_F(OnlineThroughTestHost, AVaultWithoutAccountKeepsItsCodesToItself) {
    ASSERT_EQ(host->call("vault_setup", {{"password", "local maestra"}}), ok(nullptr));
    standins->clear_requests();
    EXPECT_EQ(host->call("recovery_generate", {{"masterPassword", kMaster}}), failed("Contraseña maestra incorrecta"));
    json generated = host->call("recovery_generate", {{"masterPassword", "local maestra"}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", generated["value"][7]}}),
              ok({{"master_password", "local maestra"}, {"factor_id", nullptr}}));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("recovery_clear"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", false}, {"remaining", 0}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    // Usage telemetry goes to the worker whether or not an account is held; nothing else leaves.
    for (const auto& request : standins->requests()) {
        EXPECT_EQ(request.path, "/worker/telemetry") << "no account, no request";
    }
}

TEST_F(OnlineThroughTestHost, RecoveryClearRemovesBothCopies) {
    sign_in();
    ASSERT_TRUE(host->call("recovery_generate", {{"masterPassword", kMaster}})["ok"].get<bool>());
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_clear"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), ok({{"active", false}, {"remaining", 0}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}));
    EXPECT_TRUE(profile_copy().is_null()) << profile_copy();
}

TEST_F(OnlineThroughTestHost, ASendOpensWithinItsViewsAndExpiryThenIsRefusedAndDeleted) {
    sign_in();
    json created = host->call("cloud_send_create", {{"name", "Wifi"}, {"password", "clave \"wifi\""}, {"note", ""},
                                                    {"expiresInH", 24}, {"maxViews", 2}});
    ASSERT_TRUE(created["ok"].get<bool>()) << created;
    const json link = created["value"];
    const std::string id = link["id"];
    EXPECT_EQ(link["url"].get<std::string>().rfind(standins->share_url() + "?id=" + id + "#key=", 0), 0u) << link;
    for (const auto& row : standins->table_rows("password_sends")) {
        EXPECT_EQ(row.dump().find(link["url"].get<std::string>().substr(link["url"].get<std::string>().find("#key=") + 5)),
                  std::string::npos) << "the key never reaches the backend";
    }

    json listed = host->call("cloud_send_list");
    ASSERT_EQ(listed["value"].size(), 1u) << listed;
    EXPECT_EQ(listed["value"][0]["id"], id);
    EXPECT_EQ(listed["value"][0]["name"], "Wifi");
    EXPECT_EQ(listed["value"][0]["max_views"], 2);
    EXPECT_EQ(listed["value"][0]["view_count"], 0);

    httplib::Client page(standins->base_url());
    auto served = page.Get("/share?id=" + id);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);

    const SecretKey key = key_of_link(link["url"]);
    for (int view = 1; view <= 2; ++view) {
        auto opened = open_send(id);
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->status, 200) << opened->body;
        auto payload = decrypt_field(json::parse(opened->body)["data_enc"].get<std::string>(), key);
        ASSERT_TRUE(payload) << payload.error();
        EXPECT_EQ(*payload, R"({"password":"clave \"wifi\"","note":""})");
    }
    auto refused = open_send(id);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << "past its view limit";
    EXPECT_EQ(host->call("cloud_send_list")["value"][0]["view_count"], 2);

    // Past its expiry, a send no longer opens either.
    auto expired = standins->insert_row("password_sends", {{"creator_id", account_id}, {"name", "Vieja"},
                                                           {"data_enc", "x"}, {"max_views", 5},
                                                           {"expires_at", "2020-01-01T00:00:00+00:00"}});
    ASSERT_TRUE(expired) << expired.error();
    auto late = open_send((*expired)["id"].get<std::string>());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 404);

    EXPECT_EQ(host->call("cloud_send_delete", {{"sendId", id}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_send_delete", {{"sendId", id}}),
              failed("No se pudo borrar el send: no existe o ya fue borrado"));
    json left = host->call("cloud_send_list");
    ASSERT_EQ(left["value"].size(), 1u);
    EXPECT_EQ(left["value"][0]["name"], "Vieja");
}

TEST_F(OnlineThroughTestHost, ASendIdFromThePageCannotAddAFilter) {
    sign_in();
    json created = host->call("cloud_send_create", {{"name", "a"}, {"password", "b"}, {"note", "c"},
                                                    {"expiresInH", 1}, {"maxViews", 1}});
    ASSERT_TRUE(created["ok"].get<bool>()) << created;
    standins->clear_requests();
    EXPECT_EQ(host->call("cloud_send_delete", {{"sendId", "x&id=neq.0"}})["ok"], false);
    auto deletions = standins->requests_to("DELETE", "/rest/v1/password_sends");
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].query, "id=eq.x%26id%3Dneq.0");
    EXPECT_EQ(host->call("cloud_send_list")["value"].size(), 1u);
}

TEST_F(OnlineThroughTestHost, AnUnreadableSendListIsAnErrorNotAnEmptyList) {
    sign_in();
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {503, "<html>Service Unavailable</html>"}, {200, "<html>portal</html>"}, {200, R"({"rows":[]})"}}) {
        standins::FaultSpec fault;
        fault.method = "GET";
        fault.path = "/rest/v1/password_sends";
        fault.status = status;
        fault.body = body;
        fault.times = 1;
        standins->add_fault(fault);
        json listed = host->call("cloud_send_list");
        EXPECT_EQ(listed["ok"], false) << status << " " << body << ": " << listed;
    }
    EXPECT_EQ(host->call("cloud_send_list"), ok(json::array()));
}

TEST_F(OnlineThroughTestHost, BreachedPasswordChecksNeverCallAFailedCheckSafe) {
    json breached = host->call("check_hibp", {{"password", "password"}});
    ASSERT_TRUE(breached["ok"].get<bool>()) << breached;
    EXPECT_GT(breached["value"].get<std::uint32_t>(), 0u);
    EXPECT_EQ(host->call("check_hibp", {{"password", "nadie usa esta frase 7f3a"}}), ok(0));
    auto ranges = standins->requests_to("GET", "/pwned/range/5BAA6");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].header("add-padding"), "true");

    sign_in();
    const std::int64_t weak = add_login("Foro", "123456");
    const std::int64_t weak_too = add_login("Tienda", "123456");
    add_login("Banco", "una frase larga que nadie ha filtrado 91");
    json hits = host->call("vault_check_pwned");
    ASSERT_TRUE(hits["ok"].get<bool>()) << hits;
    ASSERT_EQ(hits["value"].size(), 2u) << hits;
    std::set<std::int64_t> ids;
    for (const auto& hit : hits["value"]) {
        ids.insert(hit["id"].get<std::int64_t>());
        EXPECT_GT(hit["hit_count"].get<std::uint32_t>(), 0u);
    }
    EXPECT_EQ(ids, (std::set<std::int64_t>{weak, weak_too}));
    EXPECT_EQ(standins->requests_to("GET", "/pwned/range/7C4A8").size(), 1u) << "one request for the shared password";

    standins->add_fault({.method = "GET", .path = "/pwned/*", .status = 503, .body = "busy"});
    json refused = host->call("check_hibp", {{"password", "password"}});
    EXPECT_EQ(refused, failed("El servicio de contraseñas filtradas no respondió (503 Service Unavailable)"));
    EXPECT_EQ(host->call("vault_check_pwned"),
              failed("No se pudieron comprobar 3 de 3 contraseñas: "
                     "El servicio de contraseñas filtradas no respondió (503 Service Unavailable)"));

    standins->clear_faults();
    standins->add_fault({.method = "GET", .path = "/pwned/*", .query_contains = "", .status = 503, .times = 1});
    json partly = host->call("vault_check_pwned");
    EXPECT_FALSE(partly["ok"].get<bool>()) << "one failed range fails the whole check: " << partly;
}

TEST_F(OnlineThroughTestHost, DiscordStartStatusAndUnlink) {
    for (const char* command : {"cloud_discord_start", "cloud_discord_status", "cloud_discord_unlink"}) {
        EXPECT_EQ(host->call(command), failed(kNoSession)) << command;
    }
    sign_in();
    EXPECT_EQ(host->call("cloud_discord_status"), ok({{"linked", false}, {"discord_user_id", nullptr}, {"discord_username", nullptr}}));
    EXPECT_EQ(host->call("cloud_discord_unlink"), failed("No hay ninguna cuenta de Discord vinculada"));

    json started = host->call("cloud_discord_start");
    ASSERT_TRUE(started["ok"].get<bool>()) << started;
    const std::string url = started["value"];
    ASSERT_EQ(url.rfind(standins->worker_url() + "/discord-link?state=", 0), 0u) << url;
    httplib::Client browser(standins->base_url());
    auto linked_page = browser.Get(url.substr(standins->base_url().size()));
    ASSERT_TRUE(linked_page);
    ASSERT_EQ(linked_page->status, 200);

    json status = host->call("cloud_discord_status");
    ASSERT_TRUE(status["ok"].get<bool>()) << status;
    EXPECT_EQ(status["value"]["linked"], true);
    EXPECT_EQ(status["value"]["discord_username"], "usuario_prueba");
    EXPECT_TRUE(status["value"]["discord_user_id"].is_string());

    EXPECT_EQ(host->call("cloud_discord_unlink"), ok(nullptr));
    EXPECT_EQ(standins->table_rows("discord_links").size(), 0u);
    EXPECT_EQ(host->call("cloud_discord_status")["value"]["linked"], false);
}

// Replies of the worker, the table API and the range service as they come, one case each.
TEST_F(OnlineThroughTestHost, OddRepliesGiveTheirOwnAnswers) {
    sign_in();
    const json send_args = {{"name", "n"}, {"password", "p"}, {"note", ""}, {"expiresInH", 1}, {"maxViews", 1}};
    const json remote_args = {{"email", "ana@example.com"}, {"code", "AAAA"}};
    struct Case {
        standins::FaultSpec fault;
        const char* command;
        json args;
        json answer;
    };
    const std::vector<Case> cases = {
        {{.method = "POST", .path = "/worker/discord-oauth-start", .status = 200, .body = R"({"url":""})"},
         "cloud_discord_start", json::object(), ok("")},
        {{.method = "POST", .path = "/worker/discord-oauth-start", .status = 200, .body = R"({"link":"x"})"},
         "cloud_discord_start", json::object(), failed("Error del servidor: Respuesta sin URL")},
        {{.method = "POST", .path = "/worker/discord-oauth-start", .status = 403, .body = R"({"error":"Cuenta bloqueada"})"},
         "cloud_discord_start", json::object(), failed("Error del servidor: Cuenta bloqueada")},
        {{.method = "POST", .path = "/worker/discord-oauth-start", .status = 502, .body = "<html>", .content_type = "text/html"},
         "cloud_discord_start", json::object(), failed("Error del servidor: Error desconocido")},
        {{.method = "POST", .path = "/rest/v1/rpc/spend_recovery_code", .status = 200,
          .body = R"({"status":"ok","sealed":{"wrap":"","salt":"x"}})"},
         "recovery_unlock_remote", remote_args, failed("Error del servidor: Código de recuperación sin registro")},
        // A reply without a status is not an account without codes.
        {{.method = "POST", .path = "/rest/v1/rpc/spend_recovery_code", .status = 200, .body = R"({"codes":[]})"},
         "recovery_unlock_remote", remote_args, failed("Error del servidor: Respuesta ilegible del código de recuperación")},
        {{.method = "POST", .path = "/rest/v1/rpc/spend_recovery_code", .status = 200, .body = std::string(100, '[') + std::string(100, ']')},
         "recovery_unlock_remote", remote_args, failed("Error del servidor: respuesta JSON anidada a más de 64 niveles")},
        {{.method = "POST", .path = "/rest/v1/password_sends", .status = 201, .body = "[]"},
         "cloud_send_create", send_args, failed("Error del servidor: Sin respuesta al crear send")},
        {{.method = "POST", .path = "/rest/v1/password_sends", .status = 201, .body = R"([{"id":7}])"},
         "cloud_send_create", send_args, failed("Error del servidor: Send sin id")},
        // The table's own name is no weak password: the request carried none.
        {{.method = "POST", .path = "/rest/v1/password_sends", .status = 403,
          .body = R"({"code":"42501","message":"new row violates row-level security policy for table \"password_sends\""})"},
         "cloud_send_create", send_args,
         failed(R"(Error en crear send: new row violates row-level security policy for table "password_sends")")},
        {{.method = "DELETE", .path = "/rest/v1/password_sends", .status = 401, .body = R"({"message":"permission denied for table password_sends"})"},
         "cloud_send_delete", {{"sendId", "x"}}, failed("Error en borrar send: permission denied for table password_sends")},
        {{.method = "GET", .path = "/rest/v1/password_sends", .status = 500, .body = R"({"message":"boom"})"},
         "cloud_send_list", json::object(), failed("Error en listar sends: boom")},
        {{.method = "GET", .path = "/pwned/*", .status = 404, .body = "Not found"},
         "check_hibp", {{"password", "password"}},
         failed("El servicio de contraseñas filtradas no respondió (404 Not Found)")},
        // A captive portal's page and an empty body are no range: never "not breached".
        {{.method = "GET", .path = "/pwned/*", .status = 200, .body = "<html>Wi-Fi del hotel</html>", .content_type = "text/html"},
         "check_hibp", {{"password", "password"}}, failed("La respuesta del servicio de contraseñas filtradas no es válida")},
        {{.method = "GET", .path = "/pwned/*", .status = 200, .body = ""},
         "check_hibp", {{"password", "password"}}, failed("La respuesta del servicio de contraseñas filtradas no es válida")},
    };
    for (const auto& c : cases) {
        int fault = standins->add_fault(c.fault);
        EXPECT_EQ(host->call(c.command, c.args), c.answer) << c.command << " " << c.fault.body;
        standins->remove_fault(fault);
    }

    // A session whose account id setting is gone (the page may not change it) sends nothing.
    sqlite3* db = nullptr;
    const std::string account_file = (tmp.path() / "com.tolvarium.desktop" / ("vault-" + account_id + ".db")).string();
    ASSERT_EQ(sqlite3_open(account_file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM settings WHERE key = 'cloud_user_id'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    standins->clear_requests();
    EXPECT_EQ(host->call("cloud_send_create", send_args), failed(kNoSession));
    EXPECT_TRUE(standins->requests_to("POST", "/rest/v1/password_sends").empty());
}

// A worker that never answers: both requests give up after their 30 s instead of holding the
// command for ever.
TEST_F(OnlineThroughTestHost, AHungWorkerEndsRecoveryFetchAndDiscordStart) {
    sign_in();
    standins->add_fault({.method = "POST", .path = "/worker/*", .status = 200, .delay = 40s});
    standins->add_fault({.method = "POST", .path = "/rest/v1/rpc/spend_recovery_code", .status = 200, .delay = 40s});
    auto fetch = std::async(std::launch::async, [&] {
        return host->call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", "AAAA"}});
    });
    json start = host->call("cloud_discord_start");
    json fetched = fetch.get();
    ASSERT_FALSE(fetched["ok"].get<bool>());
    EXPECT_TRUE(fetched["error"].get<std::string>().starts_with("Sin conexión: ")) << fetched;
    ASSERT_FALSE(start["ok"].get<bool>());
    EXPECT_TRUE(start["error"].get<std::string>().starts_with("Sin conexión: ")) << start;
}

}  // namespace
}  // namespace tolvarium::testing
