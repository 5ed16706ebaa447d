// The in-memory backend answers as the stand-ins do: one script of requests runs against both,
// step by step, and every step's answer must agree in status and in what the program reads of
// its body (the refusal's code and message, the rows' columns). Ids, times and tokens differ
// between the two by nature and are compared only through what they do.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "helpers/fake_backend.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kAna = "ana@example.com";
constexpr const char* kBob = "bob@example.com";
constexpr const char* kNewcomer = "nuevo@example.com";
constexpr const char* kSecret = "backend-secret-of-ana";
constexpr const char* kBobSecret = "backend-secret-of-bob";

// What one backend knows while the script runs: the two accounts' ids and tokens, and the ids
// its own rows were given.
struct Script {
    const BackendApi& api;
    std::string ana_id, ana_token, bob_id, bob_token;
    std::string entry_id, send_id;
};

json entry_row(const std::string& user_id, const std::string& title) {
    return {{"user_id", user_id},     {"title_enc", title}, {"username_enc", "u"}, {"password_enc", "p"},
            {"url_enc", "w"},         {"notes_enc", "n"},  {"client_updated_at", "2026-01-01T00:00:00.000000001Z"}};
}

json send_row(const std::string& creator_id) {
    return {{"creator_id", creator_id}, {"data_enc", "sealed"}, {"max_views", 3}, {"name", "wifi"},
            {"expires_at", "2099-01-01T00:00:00Z"}};
}

// Codes as the program stores them: each hash with the record it opens.
json recovery_codes(std::initializer_list<const char*> hashes) {
    json codes = json::array();
    for (const char* hash : hashes) {
        codes.push_back({{"code_hash", hash}, {"sealed", {{"wrap", std::string("w-") + hash}, {"salt", "s"}}}});
    }
    return codes;
}

std::string text_of(const json& value, const char* key) {
    return value.is_object() && value.contains(key) && value[key].is_string() ? value[key].get<std::string>() : "";
}

struct Step {
    const char* name;
    std::function<BackendReply(Script&)> request;
    // The members of the body (or of each row of an array body) that must agree.
    std::vector<std::string> compared;
    // Reads what later steps need from the answer.
    std::function<void(Script&, const json&)> remember = {};
};

const std::vector<Step>& script() {
    static const std::vector<Step> steps = {
        {"grant with a wrong secret", [](Script& s) { return s.api.password_grant(kAna, "not-the-secret"); },
         {"code", "error_code", "msg"}},
        {"grant of an unknown address", [](Script& s) { return s.api.password_grant("nadie@example.com", kSecret); },
         {"code", "error_code", "msg"}},
        {"grant without a secret", [](Script& s) { return s.api.password_grant(kAna, ""); },
         {"code", "error_code", "msg"}},
        {"grant of an unconfirmed account", [](Script& s) { return s.api.password_grant(kNewcomer, kSecret); },
         {"code", "error_code", "msg"}},
        {"grant", [](Script& s) { return s.api.password_grant(kAna, kSecret); }, {"token_type"},
         [](Script& s, const json& body) {
             s.ana_token = text_of(body, "access_token");
             s.ana_id = text_of(body["user"], "id");
         }},
        {"grant of the second account", [](Script& s) { return s.api.password_grant(kBob, kBobSecret); }, {},
         [](Script& s, const json& body) {
             s.bob_token = text_of(body, "access_token");
             s.bob_id = text_of(body["user"], "id");
         }},
        {"refresh with a token never issued", [](Script& s) { return s.api.refresh_grant("no-such-refresh-token"); },
         {"error", "error_description"}},
        {"user without a token", [](Script& s) { return s.api.get_user(""); }, {"code", "error_code", "msg"}},
        {"user with a forged token", [](Script& s) { return s.api.get_user("forged.token.text"); },
         {"code", "error_code"}},
        {"user", [](Script& s) { return s.api.get_user(s.ana_token); }, {"email"}},
        {"listing with a forged token", [](Script& s) { return s.api.list_entries_after("forged.token.text", ""); },
         {"code", "message"}},
        {"revision before any entry", [](Script& s) { return s.api.account_revision(s.ana_token); }, {"revision"}},
        {"listing of an empty account", [](Script& s) { return s.api.list_entries_after(s.ana_token, ""); }, {}},
        {"post of an entry without its title",
         [](Script& s) {
             json row = entry_row(s.ana_id, "t");
             row.erase("title_enc");
             return s.api.post_entries(s.ana_token, json::array({row}));
         },
         {"code", "message"}},
        {"post of an entry naming another account",
         [](Script& s) { return s.api.post_entries(s.ana_token, json::array({entry_row(s.bob_id, "t")})); },
         {"code", "message"}},
        {"post", [](Script& s) { return s.api.post_entries(s.ana_token, json::array({entry_row(s.ana_id, "t1")})); },
         {"title_enc", "category", "entry_type", "is_deleted", "client_updated_at", "custom_fields_enc"},
         [](Script& s, const json& body) { s.entry_id = body.empty() ? "" : text_of(body[0], "id"); }},
        {"revision after the post", [](Script& s) { return s.api.account_revision(s.ana_token); }, {"revision"}},
        {"listing", [](Script& s) { return s.api.list_entries_after(s.ana_token, ""); }, {"title_enc", "is_deleted"}},
        {"listing after the last id", [](Script& s) { return s.api.list_entries_after(s.ana_token, s.entry_id); }, {}},
        {"the other account's listing", [](Script& s) { return s.api.list_entries_after(s.bob_token, ""); }, {}},
        {"patch by the other account",
         [](Script& s) { return s.api.patch_entry(s.bob_token, s.entry_id, {{"title_enc", "stolen"}}, true); }, {}},
        {"patch",
         [](Script& s) { return s.api.patch_entry(s.ana_token, s.entry_id, {{"title_enc", "t2"}, {"is_deleted", true}}, true); },
         {"title_enc", "is_deleted"}},
        {"entries by id, one unknown",
         [](Script& s) {
             return s.api.get_entries(s.ana_token, {s.entry_id, "00000000-0000-4000-8000-000000000000"});
         },
         {"title_enc"}},
        {"revision after the patch", [](Script& s) { return s.api.account_revision(s.ana_token); }, {"revision"}},
        {"send naming another account", [](Script& s) { return s.api.insert_send(s.ana_token, send_row(s.bob_id)); },
         {"code", "message"}},
        {"send", [](Script& s) { return s.api.insert_send(s.ana_token, send_row(s.ana_id)); },
         {"name", "max_views", "view_count", "data_enc"},
         [](Script& s, const json& body) { s.send_id = body.empty() ? "" : text_of(body[0], "id"); }},
        {"sends", [](Script& s) { return s.api.list_sends(s.ana_token); }, {"name", "view_count"}},
        {"the other account's sends", [](Script& s) { return s.api.list_sends(s.bob_token); }, {}},
        {"send deleted by the other account", [](Script& s) { return s.api.delete_send(s.bob_token, s.send_id); }, {}},
        {"send deleted", [](Script& s) { return s.api.delete_send(s.ana_token, s.send_id); }, {"name"}},
        {"send deleted again", [](Script& s) { return s.api.delete_send(s.ana_token, s.send_id); }, {}},
        {"Discord link of an unlinked account", [](Script& s) { return s.api.get_discord_link(s.ana_token); }, {}},
        {"Discord unlink of an unlinked account",
         [](Script& s) { return s.api.delete_discord_link(s.ana_token, s.ana_id); }, {}},
        {"profile row naming another account",
         [](Script& s) { return s.api.insert_profile(s.ana_token, {{"id", s.bob_id}, {"enc_salt", "c2FsdA=="}}); },
         {"code", "message"}},
        {"profile row", [](Script& s) { return s.api.insert_profile(s.ana_token, {{"id", s.ana_id}, {"enc_salt", "c2FsdA=="}}); },
         {}},
        {"profile salt", [](Script& s) { return s.api.select_profile(s.ana_token, s.ana_id, "enc_salt"); },
         {"enc_salt"}},
        {"the other account's profile", [](Script& s) { return s.api.select_profile(s.bob_token, s.ana_id, "enc_salt"); },
         {}},
        {"profile name", [](Script& s) { return s.api.update_profile(s.ana_token, s.ana_id, {{"display_name", "Ana"}}); },
         {"display_name", "enc_salt"}},
        {"profile name by the other account",
         [](Script& s) { return s.api.update_profile(s.bob_token, s.ana_id, {{"display_name", "Bob"}}); }, {}},
        {"key check of a fresh account", [](Script& s) { return s.api.get_key_check(s.ana_token, s.ana_id); }, {}},
        {"key check naming another account",
         [](Script& s) { return s.api.insert_key_check(s.ana_token, {{"user_id", s.bob_id}, {"key_check", "c1"}}); },
         {"code", "message"}},
        {"key check past its length",
         [](Script& s) {
             return s.api.insert_key_check(s.ana_token, {{"user_id", s.ana_id}, {"key_check", std::string(201, 'c')}});
         },
         {"code", "message"}},
        {"first key check",
         [](Script& s) { return s.api.insert_key_check(s.ana_token, {{"user_id", s.ana_id}, {"key_check", "c1"}}); }, {}},
        {"second first key check",
         [](Script& s) { return s.api.insert_key_check(s.ana_token, {{"user_id", s.ana_id}, {"key_check", "c9"}}); }, {}},
        {"key check kept from the first", [](Script& s) { return s.api.get_key_check(s.ana_token, s.ana_id); },
         {"key_check", "epoch"}},
        {"key check published over a stale one",
         [](Script& s) {
             return s.api.publish_key_check(s.ana_token, {{"p_expected_epoch", 1}, {"p_expected_check", "c9"},
                                                          {"p_key_check", "c2"}, {"p_previous_key_sealed", "k1"}});
         },
         {"published", "epoch", "key_check"}},
        {"empty key check published",
         [](Script& s) {
             return s.api.publish_key_check(s.ana_token, {{"p_expected_epoch", 1}, {"p_expected_check", "c1"},
                                                          {"p_key_check", ""}, {"p_previous_key_sealed", nullptr}});
         },
         {"code", "message"}},
        {"key check published without a session",
         [](Script& s) {
             return s.api.publish_key_check("", {{"p_expected_epoch", 1}, {"p_expected_check", "c1"},
                                                 {"p_key_check", "c2"}, {"p_previous_key_sealed", nullptr}});
         },
         {"code", "message"}},
        {"key check published",
         [](Script& s) {
             return s.api.publish_key_check(s.ana_token, {{"p_expected_epoch", 1}, {"p_expected_check", "c1"},
                                                          {"p_key_check", "c2"}, {"p_previous_key_sealed", "k1"}});
         },
         {"published", "epoch", "key_check"}},
        {"key chain", [](Script& s) { return s.api.get_key_chain(s.ana_token, s.ana_id); },
         {"epoch", "previous_key_sealed"}},
        {"the other account's key chain", [](Script& s) { return s.api.get_key_chain(s.bob_token, s.ana_id); }, {}},
        {"revision after the key checks", [](Script& s) { return s.api.account_revision(s.ana_token); }, {"revision"}},
        {"recovery code of an account without codes",
         [](Script& s) { return s.api.spend_recovery_code(kAna, "h1"); }, {"status"}},
        {"recovery codes stored without a session",
         [](Script& s) { return s.api.store_recovery_codes("", json::array(), 2); }, {"code", "message"}},
        {"recovery codes under an older key epoch",
         [](Script& s) { return s.api.store_recovery_codes(s.ana_token, recovery_codes({"h1", "h2"}), 1); },
         {"code", "message"}},
        {"recovery codes", [](Script& s) { return s.api.store_recovery_codes(s.ana_token, recovery_codes({"h1", "h2"}), 2); }, {}},
        {"unspent recovery codes", [](Script& s) { return s.api.unspent_recovery_codes(s.ana_token); }, {}},
        {"wrong recovery code", [](Script& s) { return s.api.spend_recovery_code(kAna, "h9"); }, {"status"}},
        {"recovery code", [](Script& s) { return s.api.spend_recovery_code(kAna, "h1"); }, {"status", "sealed"}},
        {"recovery code again", [](Script& s) { return s.api.spend_recovery_code(kAna, "h1"); }, {"status"}},
        {"unspent recovery codes after a spend", [](Script& s) { return s.api.unspent_recovery_codes(s.ana_token); }, {}},
        {"new recovery codes", [](Script& s) { return s.api.store_recovery_codes(s.ana_token, recovery_codes({"h3"}), 2); }, {}},
        {"retired recovery code", [](Script& s) { return s.api.spend_recovery_code(kAna, "h2"); }, {"status"}},
        {"recovery code by an address in other case and spaces", [](Script& s) { return s.api.spend_recovery_code(" ANA@Example.com ", "h3"); },
         {"status", "sealed"}},
        {"every entry deleted", [](Script& s) { return s.api.delete_all_entries(s.ana_token, s.ana_id); }, {}},
        {"listing after deleting everything", [](Script& s) { return s.api.list_entries_after(s.ana_token, ""); }, {}},
    };
    return steps;
}

json picked(const json& value, const std::vector<std::string>& members) {
    if (!value.is_object()) return value;
    json out = json::object();
    for (const auto& member : members) {
        if (value.contains(member)) out[member] = value[member];
    }
    return out;
}

// What the program reads of an answer: its status and the compared members (of each row).
json digest(const BackendReply& answer, const std::vector<std::string>& members) {
    if (!answer) return {{"failed", answer.error().text()}};
    json body = answer->body.empty() ? json() : json::parse(answer->body, nullptr, false);
    json read = body;
    if (body.is_array()) {
        read = json::array();
        for (const auto& row : body) read.push_back(picked(row, members));
    } else {
        read = picked(body, members);
    }
    return {{"status", answer->status}, {"body", read}};
}

class FakeBackendContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = standins::StandIns::start();
        ASSERT_TRUE(started) << started.error();
        standins = std::move(*started);
        standins->create_user(kAna, kSecret);
        standins->create_user(kBob, kBobSecret);
        standins->create_user(kNewcomer, kSecret, json::object(), /*confirmed=*/false);
        fake.add_account(kAna, kSecret);
        fake.add_account(kBob, kBobSecret);
        fake.add_account(kNewcomer, kSecret, /*confirmed=*/false);
    }

    std::unique_ptr<standins::StandIns> standins;
    FakeBackend fake;
};

TEST_F(FakeBackendContractTest, EveryStepAnswersAsTheStandIns) {
    const HttpBackendApi served(BackendClient(standins->base_url(), standins->anon_key()));
    Script on_fake{fake};
    Script on_standins{served};
    for (const Step& step : script()) {
        SCOPED_TRACE(step.name);
        const BackendReply from_fake = step.request(on_fake);
        const BackendReply from_standins = step.request(on_standins);
        EXPECT_EQ(digest(from_fake, step.compared), digest(from_standins, step.compared));
        if (!step.remember) continue;
        ASSERT_TRUE(from_fake && from_standins);
        step.remember(on_fake, json::parse(from_fake->body));
        step.remember(on_standins, json::parse(from_standins->body));
    }
    // Each step is only as strong as the ids it ran with.
    for (const Script* s : {&on_fake, &on_standins}) {
        EXPECT_FALSE(s->ana_token.empty());
        EXPECT_FALSE(s->bob_id.empty());
        EXPECT_FALSE(s->entry_id.empty());
        EXPECT_FALSE(s->send_id.empty());
    }
}

}  // namespace
}  // namespace tolvarium::testing
