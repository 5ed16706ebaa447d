// How often the account API mails one address: a message of a kind at most once a minute, a
// bounded number an hour, refused with the service's 429 and leaving the mailbox as it was.

#include "standins_fixture.hpp"

#include <functional>
#include <regex>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

class MailLimitsTest : public StandInsTest {
protected:
    static void expect_too_soon(const Reply& reply, const std::string& what) {
        EXPECT_EQ(reply.status, 429) << what << ": " << reply.body;
        EXPECT_EQ(reply.json().value("error_code", ""), "over_email_send_rate_limit") << what;
        EXPECT_EQ(reply.json().value("code", 0), 429) << what;
        std::smatch seconds;
        const std::string message = reply.json().value("msg", "");
        ASSERT_TRUE(std::regex_match(message, seconds, std::regex("For security purposes, you can only request this after (\\d+) seconds\\.")))
            << what << ": " << message;
        EXPECT_GE(std::stoi(seconds[1]), 1) << what;
        EXPECT_LE(std::stoi(seconds[1]), 60) << what;
    }
};

TEST_F(MailLimitsTest, EachMailingRouteSendsOneMessageAMinuteToAnAddress) {
    struct Case {
        const char* what;
        std::string address;
        std::function<Reply(const std::string& address)> send;
    };
    json grant = sign_up_and_in("ana@example.com");
    standins->create_user("reset@example.com", "secreto-largo-1");
    ASSERT_EQ(standins->configure({{"secure_email_change", false}}), "");
    const Case cases[] = {
        {"a sign-in code", "codigo@example.com",
         [&](const std::string& a) { return call("POST", "/auth/v1/otp", json{{"email", a}}); }},
        {"a reset", "reset@example.com", [&](const std::string& a) { return call("POST", "/auth/v1/recover", json{{"email", a}}); }},
        {"an address change", "nueva@example.com",
         [&](const std::string& a) { return call("PUT", "/auth/v1/user", json{{"email", a}}, token_of(grant)); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.send(c.address).status, 200) << c.what;
        expect_too_soon(c.send(c.address), c.what);
        EXPECT_EQ(standins->mailbox(c.address).size(), 1u) << c.what << ": the refused request mailed nothing";
    }
    // A reset and a sign-in code share their minute, as on the service.
    expect_too_soon(call("POST", "/auth/v1/otp", json{{"email", "reset@example.com"}}), "a sign-in code after a reset");
    // Another address is not held up; and a test may forget what went, to send again at once.
    EXPECT_EQ(call("POST", "/auth/v1/otp", json{{"email", "otra@example.com"}}).status, 200);
    httplib::Client control("127.0.0.1", standins->port());
    ASSERT_EQ(control.Delete("/__test/mail-sends")->status, 204);
    for (const Case& c : cases) EXPECT_EQ(c.send(c.address).status, 200) << c.what << " after the control";
}

TEST_F(MailLimitsTest, AnAddressGetsABoundedNumberOfMessagesAnHour) {
    ASSERT_EQ(standins->configure({{"mail_send_interval_seconds", 0}, {"mail_sends_per_hour", 3}}), "");
    for (int sent = 0; sent < 3; ++sent) {
        ASSERT_EQ(call("POST", "/auth/v1/otp", json{{"email", "ana@example.com"}}).status, 200) << sent;
    }
    const Reply refused = call("POST", "/auth/v1/otp", json{{"email", "ana@example.com"}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json(), (json{{"code", 429}, {"error_code", "over_email_send_rate_limit"}, {"msg", "Email rate limit exceeded"}}));
    EXPECT_EQ(standins->mailbox("ana@example.com").size(), 3u);
}

}  // namespace
}  // namespace tolvarium::standins::testing
