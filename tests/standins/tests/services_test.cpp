// The worker, the media upload, the range service and the update feed.

#include "jwt.hpp"
#include "pwned_hash.hpp"
#include "standins_fixture.hpp"
#include "support/base64.hpp"
#include "update_feed_state.hpp"

#include <sodium.h>

#include <cstdlib>
#include <sstream>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

TEST_F(StandInsTest, RangeServiceAnswersSuffixesAndPadsWhenAsked) {
    standins->add_breached_password("hunter2", 17);
    const std::string hash = sha1_upper_hex("hunter2");
    httplib::Client client("127.0.0.1", standins->port());

    const auto plain = client.Get("/pwned/range/" + hash.substr(0, 5));
    ASSERT_TRUE(plain);
    EXPECT_EQ(lines_of(plain->body), std::vector<std::string>{hash.substr(5) + ":17"});

    const auto padded = client.Get("/pwned/range/" + hash.substr(0, 5), {{"Add-Padding", "true"}});
    ASSERT_TRUE(padded);
    const auto lines = lines_of(padded->body);
    EXPECT_GE(lines.size(), 800u);
    EXPECT_LE(lines.size(), 1000u);
    std::size_t real = 0;
    for (const auto& line : lines) {
        ASSERT_EQ(line.size() > 36 ? line[35] : '?', ':') << line;
        if (line.substr(36) != "0") {
            ++real;
            EXPECT_EQ(line, hash.substr(5) + ":17");
        }
    }
    EXPECT_EQ(real, 1u);
    EXPECT_EQ(client.Get("/pwned/range/XYZ12")->status, 400);
}

TEST_F(StandInsTest, MediaUploadStoresAnImageForASignedInAccount) {
    const json grant = sign_up_and_in("ana@example.com");
    httplib::Client client("127.0.0.1", standins->port());
    const httplib::MultipartFormDataItems form = {{"source", "avatar", "", ""}, {"media", "JPEGDATA", "a.jpg", "image/jpeg"}};
    const auto anonymous = client.Post("/media", form);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_EQ(json::parse(anonymous->body)["success"], false);

    const auto stored = client.Post("/media", {{"Authorization", "Bearer " + token_of(grant)}}, form);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;
    const json reply = json::parse(stored->body);
    EXPECT_EQ(reply["success"], true);
    const std::string url = reply["url"].get<std::string>();
    const auto fetched = client.Get(url.substr(standins->base_url().size()));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->body, "JPEGDATA");

    const httplib::MultipartFormDataItems text = {{"source", "avatar", "", ""}, {"media", "hola", "a.txt", "text/plain"}};
    const auto refused = client.Post("/media", {{"Authorization", "Bearer " + token_of(grant)}}, text);
    ASSERT_TRUE(refused);
    EXPECT_EQ(json::parse(refused->body)["success"], false);
    EXPECT_TRUE(json::parse(refused->body)["error"].is_string());
}

// The profile's copy of the records cannot say which of its codes were spent, and the spending
// table's records are handed out only by spending: nothing is served by address.
TEST_F(StandInsTest, RecoveryFetchServesNoRecordByAddress) {
    const json grant = sign_up_and_in("ana@example.com");
    const json records = json::array({{{"wrap", "w1"}, {"salt", "s1"}}});
    call("POST", "/rest/v1/user_profiles", json{{"id", id_of(grant)}, {"recovery_codes_json", records.dump()}}, token_of(grant));
    const json codes = json::array({{{"code_hash", std::string(64, 'a')}, {"sealed", {{"wrap", "w2"}, {"salt", "s2"}}}},
                                    {{"code_hash", std::string(64, 'b')}, {"sealed", {{"wrap", "w3"}, {"salt", "s3"}}}}});
    ASSERT_LT(call("POST", "/rest/v1/rpc/store_recovery_codes", json{{"p_codes", codes}, {"p_key_epoch", 0}}, token_of(grant)).status,
              300);
    ASSERT_EQ(call("POST", "/rest/v1/rpc/spend_recovery_code", json{{"p_email", "ana@example.com"}, {"p_code_hash", std::string(64, 'a')}})
                  .json()["status"],
              "ok");
    for (const std::string email : {"ana@example.com", "nadie@example.com"}) {
        const Reply r = call_without_key("POST", "/worker/recovery-fetch", json{{"email", email}});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["wraps"], json::array()) << email;
    }
    EXPECT_EQ(call_without_key("POST", "/worker/recovery-fetch", json{{"mail", "ana@example.com"}}).status, 400);
}

TEST_F(StandInsTest, DiscordLinkingThroughTheWorkerAddsTheAccountsLink) {
    const json grant = sign_up_and_in("ana@example.com");
    EXPECT_EQ(call_without_key("POST", "/worker/discord-oauth-start").status, 401);
    const Reply started = call_without_key("POST", "/worker/discord-oauth-start", std::nullopt, token_of(grant));
    ASSERT_EQ(started.status, 200);
    const std::string url = started.json()["url"].get<std::string>();
    httplib::Client client("127.0.0.1", standins->port());
    ASSERT_EQ(client.Get(url.substr(standins->base_url().size()))->status, 200);
    const json links = call("GET", "/rest/v1/discord_links?select=discord_user_id,discord_username&limit=1", std::nullopt, token_of(grant)).json();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0]["discord_user_id"].is_string());
    EXPECT_EQ(call("DELETE", "/rest/v1/discord_links?user_id=eq." + id_of(grant), std::nullopt, token_of(grant)).status, 204);
    EXPECT_EQ(standins->table_rows("discord_links"), json::array());
}

TEST_F(StandInsTest, TeamInviteMailGoesToTheMailbox) {
    const json grant = sign_up_and_in("ana@example.com");
    const Reply sent = call_without_key("POST", "/worker/send-team-invite",
                                        json{{"token", "abc"}, {"invitee_email", "luis@example.com"}, {"category_name", "Equipo"}}, token_of(grant));
    EXPECT_EQ(sent.status, 200);
    const json mail = standins->mailbox("luis@example.com");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]["kind"], "team_invite");
    EXPECT_NE(mail[0]["link"].get<std::string>().find("token=abc"), std::string::npos);
}

// Without being asked, the feed offers nothing: a newcomer's first start sees no update.
TEST_F(StandInsTest, TheFeedOffersNoUpdateUnlessAsked) {
    httplib::Client client("127.0.0.1", standins->port());
    const auto reply = client.Get("/feed/latest.json", {{"X-Tolvarium-Token", standins->update_token()}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 204);
    EXPECT_EQ(reply->body, "");
}

// The stand-ins started with the variable that asks for an offer.
class FeedTest : public StandInsTest {
protected:
    void SetUp() override {
        ::setenv(kFeedVersionVariable, "1.0.7", 1);
        StandInsTest::SetUp();
        ::unsetenv(kFeedVersionVariable);
    }
    Reply manifest(const std::string& token) {
        httplib::Client client("127.0.0.1", standins->port());
        auto result = client.Get("/feed/latest.json", {{"X-Tolvarium-Token", token}});
        Reply reply;
        if (result) {
            reply.status = result->status;
            reply.body = result->body;
        }
        return reply;
    }
    // Checks a minisign signature file against the public-key file, independently of the signer.
    static bool minisign_verifies(const std::string& public_file, const std::string& signature_file, const std::string& bytes) {
        if (sodium_init() < 0) return false;
        const auto pub_lines = lines_of(public_file);
        const auto sig_lines = lines_of(signature_file);
        if (pub_lines.size() != 2 || sig_lines.size() != 4) return false;
        const auto pub = base64_decode(pub_lines[1]);
        const auto sig = base64_decode(sig_lines[1]);
        const auto global = base64_decode(sig_lines[3]);
        if (!pub || !sig || !global || pub->size() != 42 || sig->size() != 74 || global->size() != 64) return false;
        if ((*sig)[0] != 'E' || (*sig)[1] != 'd' || !std::equal(pub->begin() + 2, pub->begin() + 10, sig->begin() + 2)) return false;
        const unsigned char* key = pub->data() + 10;
        if (crypto_sign_verify_detached(sig->data() + 10, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key) != 0) {
            return false;
        }
        const std::string prefix = "trusted comment: ";
        if (sig_lines[2].rfind(prefix, 0) != 0) return false;
        std::string global_input(sig->begin() + 10, sig->end());
        global_input += sig_lines[2].substr(prefix.size());
        return crypto_sign_verify_detached(global->data(), reinterpret_cast<const unsigned char*>(global_input.data()),
                                           global_input.size(), key) == 0;
    }
};

TEST_F(FeedTest, TheManifestNeedsTheTokenAndItsPackageVerifies) {
    EXPECT_EQ(manifest("").status, 401);
    EXPECT_EQ(manifest("wrong").status, 401);
    const Reply reply = manifest(standins->update_token());
    ASSERT_EQ(reply.status, 200);
    const json m = json::parse(reply.body);
    EXPECT_EQ(m["version"], "1.0.7");
    const json target = m["platforms"]["linux-x86_64"];
    const std::string url = target["url"].get<std::string>();
    httplib::Client client("127.0.0.1", standins->port());
    const auto package = client.Get(url.substr(standins->base_url().size()));
    ASSERT_TRUE(package);
    const auto signature = base64_decode(target["signature"].get<std::string>());
    ASSERT_TRUE(signature);
    const std::string pub_file = standins->feed_public_key_file();
    EXPECT_TRUE(minisign_verifies(pub_file, std::string(signature->begin(), signature->end()), package->body));
    EXPECT_FALSE(minisign_verifies(pub_file, std::string(signature->begin(), signature->end()), package->body + "x"));
    EXPECT_EQ(*base64_decode(standins->feed_public_key_base64()), std::vector<std::uint8_t>(pub_file.begin(), pub_file.end()));
}

TEST_F(FeedTest, FeedSwitchesOfferNothingOrABadSignature) {
    ASSERT_EQ(standins->configure_feed({{"tamper_signature", true}}), "");
    const json m = json::parse(manifest(standins->update_token()).body);
    const auto signature = base64_decode(m["platforms"]["linux-x86_64"]["signature"].get<std::string>());
    httplib::Client client("127.0.0.1", standins->port());
    const auto package = client.Get(m["platforms"]["linux-x86_64"]["url"].get<std::string>().substr(standins->base_url().size()));
    EXPECT_FALSE(minisign_verifies(standins->feed_public_key_file(), std::string(signature->begin(), signature->end()), package->body));

    ASSERT_EQ(standins->configure_feed({{"available", false}}), "");
    EXPECT_EQ(manifest(standins->update_token()).status, 204);
    EXPECT_NE(standins->configure_feed({{"version", 7}}), "");
}

}  // namespace
}  // namespace tolvarium::standins::testing
