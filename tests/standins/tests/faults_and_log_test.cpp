// Fault switches and the request log.

#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

TEST_F(StandInsTest, AForcedStatusAndBodyReplaceOnlyTheMatchedRoute) {
    standins->create_user("ana@example.com", "secreto-largo-1");
    FaultSpec fault;
    fault.method = "POST";
    fault.path = "/auth/v1/token";
    fault.query_contains = "grant_type=refresh_token";
    fault.status = 503;
    fault.body = "<html>Service Unavailable</html>";
    fault.content_type = "text/html";
    standins->add_fault(fault);

    const Reply refresh = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", "x"}});
    EXPECT_EQ(refresh.status, 503);
    EXPECT_EQ(refresh.body, "<html>Service Unavailable</html>");
    // The password grant on the same path is untouched.
    EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}}).status, 200);
}

TEST_F(StandInsTest, AFaultLimitedInTimesFiresThatOftenThenTheRouteAnswersAgain) {
    FaultSpec fault;
    fault.path = "/rest/v1/*";
    fault.status = 429;
    fault.times = 1;
    const int id = standins->add_fault(fault);
    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=*").status, 429);
    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=*").status, 200);

    fault.times = 0;
    const int forever = standins->add_fault(fault);
    EXPECT_EQ(call("GET", "/rest/v1/password_sends?select=*").status, 429);
    standins->remove_fault(forever);
    standins->remove_fault(id);
    EXPECT_EQ(call("GET", "/rest/v1/password_sends?select=*").status, 200);
}

TEST_F(StandInsTest, ADroppedConnectionGivesTheClientNoUsableReply) {
    FaultSpec fault;
    fault.path = "/worker/telemetry";
    fault.drop_connection = true;
    standins->add_fault(fault);
    httplib::Client client("127.0.0.1", standins->port());
    const auto result = client.Post("/worker/telemetry", "{}", "application/json");
    EXPECT_TRUE(!result || result->body.empty());
    // The request still reached the log.
    EXPECT_EQ(standins->requests_to("POST", "/worker/telemetry").size(), 1u);
}

TEST_F(StandInsTest, AStatusWithALostReplyAnswersAfterTheRouteDidItsWork) {
    const json ana = sign_up_and_in("ana@example.com");
    FaultSpec fault;
    fault.method = "POST";
    fault.path = "/rest/v1/vault_entries";
    fault.status = 504;
    fault.body = "<html>Gateway Timeout</html>";
    fault.content_type = "text/html";
    fault.lose_reply = true;
    fault.times = 1;
    standins->add_fault(fault);
    const json row = {{"user_id", id_of(ana)}, {"title_enc", "t"}, {"username_enc", "u"}, {"password_enc", "p"},
                      {"url_enc", ""}, {"notes_enc", ""}, {"entry_type", "password"}, {"category", "general"},
                      {"client_updated_at", "2026-01-01T10:00:00+00:00"}, {"is_deleted", false}};
    const Reply posted = call("POST", "/rest/v1/vault_entries", row, token_of(ana), {{"Prefer", "return=representation"}});
    EXPECT_EQ(posted.status, 504);
    EXPECT_EQ(posted.body, "<html>Gateway Timeout</html>");
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 1u);
}

TEST_F(StandInsTest, ADelayOutlastsAShortClientTimeout) {
    FaultSpec fault;
    fault.path = "/pwned/range/*";
    fault.delay = std::chrono::milliseconds(3000);
    standins->add_fault(fault);
    httplib::Client client("127.0.0.1", standins->port());
    client.set_read_timeout(0, 300000);
    const auto result = client.Get("/pwned/range/ABCDE");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), httplib::Error::Read);
}

TEST_F(StandInsTest, TheLogKeepsTheRawQueryHeadersAndBody) {
    const json grant = sign_up_and_in("ana@example.com");
    standins->clear_requests();
    call("GET", "/rest/v1/user_profiles?id=eq." + id_of(grant) + "&select=display_name,avatar_url&limit=1", std::nullopt, token_of(grant));
    call("DELETE", "/rest/v1/vault_entries?user_id=eq." + id_of(grant), std::nullopt, token_of(grant));
    const auto log = standins->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/rest/v1/user_profiles");
    EXPECT_EQ(log[0].query, "id=eq." + id_of(grant) + "&select=display_name,avatar_url&limit=1");
    EXPECT_EQ(log[0].status, 200);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.header("content-type"), "application/json") << entry.method;
        EXPECT_EQ(entry.header("apikey"), standins->anon_key());
        EXPECT_EQ(entry.header("authorization"), "Bearer " + token_of(grant));
    }
    EXPECT_LT(log[0].seq, log[1].seq);
}

TEST_F(StandInsTest, TestRoutesServeTheMailboxAndTheLogOverHttp) {
    call("POST", "/auth/v1/otp", json{{"email", "nueva@example.com"}, {"create_user", true}});
    httplib::Client client("127.0.0.1", standins->port());
    const auto mail = client.Get("/__test/mailbox?email=NUEVA%40example.com");
    ASSERT_TRUE(mail);
    const json messages = json::parse(mail->body);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["kind"], "signup");
    EXPECT_EQ(messages[0]["code"], standins->latest_code("nueva@example.com"));

    const auto log = client.Get("/__test/requests?method=POST&path=%2Fauth%2Fv1%2Fotp");
    ASSERT_TRUE(log);
    EXPECT_EQ(json::parse(log->body).size(), 1u);
    // Test routes never enter the log themselves.
    for (const auto& entry : standins->requests()) EXPECT_NE(entry.path.rfind("/__test", 0), 0u);

    const auto fault = client.Post("/__test/faults", R"({"path":"/worker/telemetry","status":500,"body":{"error":"x"}})", "application/json");
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->status, 201);
    const Reply faulted = call("POST", "/worker/telemetry", json::object());
    EXPECT_EQ(faulted.status, 500);
    EXPECT_EQ(faulted.json()["error"], "x");
    const auto bad = client.Post("/__test/faults", R"({"path":"/x"})", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

}  // namespace
}  // namespace tolvarium::standins::testing
