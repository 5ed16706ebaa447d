// The reader of reply bodies: nesting is bounded before anything is built, and a list that does
// not read is an error, not an empty list.

#include "cloud/client/reply_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvarium {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(ReplyJson, NestingIsBoundedAndBracketsInTextsDoNotCount) {
    struct Case {
        std::string body;
        bool within;
    };
    const std::vector<Case> cases = {
        {nested(kReplyNestingLimit), true},
        {nested(kReplyNestingLimit + 1), false},
        {nested(kReplyNestingLimit + 1, '{', '}'), false},
        {std::string(200, '['), false},  // unclosed: refused by depth, not left to the parser
        {"[\"" + std::string(1000, '[') + "\"]", true},
        {"[\"\\\"" + std::string(1000, '{') + "\"]", true},  // an escaped quote does not end the text
        // siblings do not add up
        {"[" + nested(kReplyNestingLimit - 1) + "," + nested(kReplyNestingLimit - 1) + "]", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_nesting_within(c.body), c.within) << c.body.substr(0, 80);
        EXPECT_EQ(read_reply_json(c.body).has_value(), c.within) << c.body.substr(0, 80);
    }
    EXPECT_EQ(read_reply_json(nested(kReplyNestingLimit + 1)).error(), "respuesta JSON anidada a más de 64 niveles");
}

TEST(ReplyJson, AListThatDoesNotReadIsAnError) {
    EXPECT_EQ(read_reply_list("[]").value(), nlohmann::json::array());
    EXPECT_EQ(read_reply_list(R"([{"id":"a"}])").value().at(0).at("id"), "a");
    for (const char* body : {"", "<html>", "{}", "null", "\"[]\"", "[{\"id\":", "[] trailing"}) {
        EXPECT_FALSE(read_reply_list(body).has_value()) << body;
    }
    EXPECT_EQ(read_reply_list("{}").error(), "invalid type: expected a sequence");
}

}  // namespace
}  // namespace tolvarium
