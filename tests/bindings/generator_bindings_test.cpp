#include <gtest/gtest.h>

#include <algorithm>

#include "bound_app_fixture.hpp"
#include "generator/passphrase_generator.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

class GeneratorBindingsTest : public BoundAppTest {};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool is_word_of(const std::string& word, const char* lang) {
    const auto& words = passphrase_words(lang);
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST_F(GeneratorBindingsTest, PasswordsFollowTheOptionsOfEitherForm) {
    struct Case {
        json opts;
        std::size_t length;
        std::string_view alphabet;
    };
    const Case cases[] = {
        {{{"length", 20}, {"upper", false}, {"lower", false}, {"digits", true}, {"symbols", false}}, 20, "0123456789"},
        {{{"symbols", true}, {"digits", false}, {"lower", false}, {"upper", false}, {"length", 9}, {"extra", 1}},
         9, "!@#$%^&*()-_=+[]{}|;:,.<>?"},
        {json::array({12, true, false, false, false}), 12, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const Case& c : cases) {
        Reply reply = call("generate_password", {{"opts", c.opts}});
        ASSERT_TRUE(reply.ok) << c.opts << ": " << reply.error();
        const std::string password = reply.value.get<std::string>();
        EXPECT_EQ(password.size(), c.length) << c.opts;
        EXPECT_EQ(password.find_first_not_of(c.alphabet), std::string::npos) << password;
    }
}

TEST_F(GeneratorBindingsTest, PasswordRefusalsReachThePage) {
    EXPECT_EQ(call("generate_password",
                   {{"opts", {{"length", 5000}, {"upper", true}, {"lower", true}, {"digits", true}, {"symbols", true}}}})
                  .error(),
              "La longitud de la contraseña no puede superar 4096 caracteres");
    EXPECT_EQ(call("generate_password", {{"opts", {{"length", 8}, {"upper", true}, {"lower", true}, {"symbols", true}}}})
                  .error(),
              "invalid args `opts` for command `generate_password`: missing field `digits`");
}

TEST_F(GeneratorBindingsTest, PassphraseDefaultsAndChoices) {
    for (const json& args : {json::object(), json{{"wordCount", nullptr}, {"separator", nullptr}, {"lang", nullptr}}}) {
        Reply reply = call("generate_passphrase", args);
        ASSERT_TRUE(reply.ok) << reply.error();
        auto words = split(reply.value.get<std::string>(), "-");
        ASSERT_EQ(words.size(), 4u) << reply.value;
        for (const auto& word : words) EXPECT_TRUE(is_word_of(word, "es")) << word;
    }
    Reply english = call("generate_passphrase", {{"wordCount", 6}, {"separator", " + "}, {"lang", "en"}});
    ASSERT_TRUE(english.ok) << english.error();
    auto words = split(english.value.get<std::string>(), " + ");
    ASSERT_EQ(words.size(), 6u) << english.value;
    for (const auto& word : words) EXPECT_TRUE(is_word_of(word, "en")) << word;
}

TEST_F(GeneratorBindingsTest, StrengthAnswersItsRecord) {
    EXPECT_EQ(call("password_strength", {{"password", ""}}).value,
              (json{{"score", 0}, {"label", "Vacía"}, {"color", "#6e738d"}}));
    Reply strong = call("password_strength", {{"password", "Tr0mbón-azul-9!kX"}});
    ASSERT_TRUE(strong.ok) << strong.error();
    EXPECT_GE(strong.value["score"].get<int>(), 70);
    EXPECT_TRUE(strong.value["label"].is_string());
}

}  // namespace
}  // namespace tolvarium::testing
