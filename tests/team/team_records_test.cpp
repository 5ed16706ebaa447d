// Reading team rows and keys: the forgiving readers never fail on odd rows, the key reader
// accepts exactly 32 bytes of canonical Base64.

#include <gtest/gtest.h>

#include "cloud/team/http_status_text.hpp"
#include "cloud/team/team_audit.hpp"
#include "cloud/team/team_member.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/base64.hpp"

namespace tolvarium {
namespace {

TEST(TeamKey, DecodesOnlyCanonical32ByteKeys) {
    const auto fresh = make_team_key_text();
    EXPECT_EQ(fresh.size(), 44u);
    EXPECT_TRUE(decode_team_key(fresh));

    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> refused = {
        {fresh.substr(0, 43), base64_decode(fresh.substr(0, 43)).error()},
        {" " + fresh, base64_decode(" " + fresh).error()},
        {base64_encode(std::string(16, 'k')), "enc_key inválida: longitud incorrecta"},
        {"", "enc_key inválida: longitud incorrecta"},
    };
    for (const auto& c : refused) {
        auto key = decode_team_key(c.text);
        ASSERT_FALSE(key) << c.text;
        EXPECT_EQ(key.error(), CloudError::crypto(c.error)) << c.text;
    }
}

TEST(TeamRows, OddValuesReadAsEmptyOrDefault) {
    for (const char* odd : {R"({"token":null})", R"({"token":5})", R"(["token"])", R"("token")"}) {
        EXPECT_EQ(read_json_string(nlohmann::json::parse(odd), "token"), "") << odd;
    }
    auto audit = team_audit_entry(nlohmann::json::parse(
        R"({"id":"a","actor_id":null,"target_label":7,"details":{"role":"admin"},"action":"x"})"));
    EXPECT_EQ(audit.dump(),
              R"({"id":"a","actor_id":null,"actor_label":"","action":"x","target_label":null,"details":{"role":"admin"},"created_at":""})");
    EXPECT_TRUE(team_audit_entry(nlohmann::json::parse("[]"))["details"].is_null());

    auto member = team_member(nlohmann::json::parse(R"({"member_email":"","role":""})"));
    EXPECT_TRUE(member["member_email"].is_null());
    EXPECT_EQ(member["role"], "member");
}

TEST(TeamRows, ChangedRowsDecideSuccess) {
    EXPECT_EQ(require_changed_row({200, "[]"}, "nada").error(), CloudError::message("nada"));
    EXPECT_EQ(*require_changed_row({200, R"([{"id":"1"}])"}, "nada"), nlohmann::json::parse(R"({"id":"1"})"));
    EXPECT_EQ(require_changed_row({204, ""}, "nada").error().kind(), CloudError::Kind::Server);
    EXPECT_EQ(*last_returned_row({201, R"([{"id":"1"},{"id":"2"}])"}, "x"), nlohmann::json::parse(R"({"id":"2"})"));
    EXPECT_EQ(list_rows({403, "[1]"}), nlohmann::json::array());
    EXPECT_EQ(filter_value("a&b=eq.c"), "a%26b%3Deq.c");
}

TEST(HttpStatusText, KnownAndUnknownCodes) {
    EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace tolvarium
