#include "platform/page_message.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

using nlohmann::json;

// A message whose "args" holds `levels` nested arrays: the message itself and "args" are the
// first two levels.
std::string nested_message(std::size_t levels) {
    return R"({"id":7,"cmd":"get_entries","args":{"category":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(PageMessage, ReadsTheCallAndItsArguments) {
    auto read = read_page_message(R"({"id":3,"cmd":"get_password","args":{"id":5}})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, 3);
    EXPECT_EQ(read->command, "get_password");
    EXPECT_EQ(read->args, (json{{"id", 5}}));

    // No id (the testhost's form); args absent or null read as an empty object; an array stays.
    for (const char* text : {R"({"cmd":"vault_lock"})", R"({"cmd":"vault_lock","args":null})"}) {
        auto plain = read_page_message(text);
        ASSERT_TRUE(plain.has_value()) << text;
        EXPECT_EQ(plain->id, std::nullopt);
        EXPECT_EQ(plain->args, json::object()) << text;
    }
    EXPECT_EQ(read_page_message(R"({"cmd":"get_entries","args":[1]})")->args, json::array({1}));
}

TEST(PageMessage, MalformedMessagesAreRefusedKeepingTheIdWhenThereIsOne) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {
        {"", std::nullopt},        {"not json", std::nullopt},        {"[1,2]", std::nullopt},
        {R"({"cmd":1})", std::nullopt}, {R"({"id":4,"args":{}})", 4}, {R"({"id":4,"cmd":"x"} trailing)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = read_page_message(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().message, kMalformedCallText) << c.text;
        EXPECT_EQ(read.error().id, c.id) << c.text;
    }
}

TEST(PageMessage, NestingPastTheLimitIsRefused) {
    EXPECT_TRUE(read_page_message(nested_message(kMaxPageNesting - 2)).has_value());
    for (std::size_t levels : {kMaxPageNesting - 1, std::size_t{100000}}) {
        auto read = read_page_message(nested_message(levels));
        ASSERT_FALSE(read.has_value()) << levels;
        EXPECT_EQ(read.error().message, kTooDeepText);
        EXPECT_EQ(read.error().id, 7);
    }
}

TEST(PageMessage, RepeatedKeysOfArgumentObjectsAreNoted) {
    auto read = read_page_message(
        R"({"cmd":"add_entry","args":{"id":1,"id":2,"entry":{"title":"a","x":{"k":1,"k":2},"title":"b","url":"u","url":"v"},"opts":[{"a":1,"a":2}]}})");
    ASSERT_TRUE(read.has_value());
    // Only the object given as an argument is looked at; elsewhere the later value stands.
    EXPECT_EQ(read->repeated_keys, (RepeatedKeys{{"entry", {"title", "url"}}}));
    EXPECT_EQ(read->args["id"], 2);
    EXPECT_EQ(read->args["entry"]["title"], "b");
    EXPECT_EQ(read->args["entry"]["x"]["k"], 2);
}

}  // namespace
}  // namespace tolvarium
