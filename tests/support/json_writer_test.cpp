// The streamed writer must produce the very bytes the page got from the tree encoder before it, for
// every text a field can hold, including bytes that are not UTF-8.
#include "support/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/utf8.hpp"

namespace tolvarium {
namespace {

std::string tree_encoding(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string streamed(const std::string& text) {
    std::string out = "prefix";  // the writer appends; what was there stays
    append_json_string(out, text);
    EXPECT_EQ(out.substr(0, 6), "prefix");
    return out.substr(6);
}

TEST(JsonWriter, TextsAreWrittenAsTheTreeEncoderWroteThem) {
    std::vector<std::string> texts = {
        "",
        "plain ascii",
        R"(say "hi")",
        R"(C:\path\to\file)",
        "a/b",
        "\x7f delete",
        "Ñandú, café, Straße",
        "emoji \xF0\x9F\x94\x91 key",
        "line\xE2\x80\xA8separator",
        "\"\\\b\f\n\r\t",
        std::string("nul\0inside", 10),
        // Not UTF-8: where the replacement characters go is the point.
        "\xFF",
        "ab\xFF" "c",
        "\xC3",
        "tail \xE2\x82",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80 above the last code point",
        "\xE2\x28\xA1",
        "\xF0\x9F\x94 cut then \xF0\x9F\x94\x91",
        "\x80\x80\x80",
        "\"\xFF\n\xC3\xA9",
        "\xC3\xA9\xFF\xC3\xA9",
    };
    for (int c = 0; c < 0x20; ++c) texts.push_back(std::string("<") + static_cast<char>(c) + ">");
    // Long plain text is skipped eight bytes at a time: each kind of byte at every place in a word.
    const std::string plain = "abcdefghijklmnopqrstuvwx";
    for (std::size_t at = 0; at <= 17; ++at) {
        for (const char* odd : {"\"", "\\", "\x1f", "\x7f", " ", "\xC3\xA9", "\xFF"}) {
            texts.push_back(plain.substr(0, at) + odd + plain.substr(at));
        }
    }
    for (const std::string& text : texts) {
        const std::string written = streamed(text);
        EXPECT_EQ(written, tree_encoding(text)) << "for the text " << ::testing::PrintToString(text);
        // Always valid JSON; the text itself when it was UTF-8, else with replacement characters.
        const auto parsed = nlohmann::json::parse(written, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << written;
        if (utf8_fault(text)) {
            EXPECT_NE(parsed.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << written;
        } else {
            EXPECT_EQ(parsed.get<std::string>(), text);
        }
    }
}

TEST(JsonWriter, PutsCommasBetweenValuesAndMembersAtEveryDepth) {
    std::string out;
    JsonWriter json(out);
    json.begin_array();
    json.begin_object();
    json.key("id");
    json.integer(-9007199254740993);
    json.key("list");
    json.begin_array();
    json.boolean(true);
    json.boolean(false);
    json.null();
    json.optional_text(std::nullopt);
    json.optional_text(std::string("x"));
    json.begin_array();
    json.end_array();
    json.begin_object();
    json.end_object();
    json.end_array();
    json.key("name");
    json.text("v");
    json.end_object();
    json.integer(0);
    json.end_array();
    EXPECT_EQ(out, R"([{"id":-9007199254740993,"list":[true,false,null,null,"x",[],{}],"name":"v"},0])");
    EXPECT_EQ(nlohmann::ordered_json::parse(out).dump(), out);
}

}  // namespace
}  // namespace tolvarium
