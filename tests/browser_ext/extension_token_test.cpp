#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "browser_ext/extension_token.hpp"
#include "commands/extension_commands.hpp"
#include "helpers/vault_fixture.hpp"

namespace tolvarium {
namespace {

using testing::VaultTest;

bool is_lower_hex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(GenerateExtensionToken, Is48LowerHexDigitsAndFreshEachTime) {
    std::set<std::string> seen;
    std::set<char> digits;
    for (int i = 0; i < 200; ++i) {
        const std::string token = generate_extension_token();
        ASSERT_EQ(token.size(), 48u);
        ASSERT_TRUE(is_lower_hex(token)) << token;
        seen.insert(token);
        digits.insert(token.begin(), token.end());
    }
    EXPECT_EQ(seen.size(), 200u);
    // Both nibbles of every byte are written: all sixteen digits, zero padding included, show up.
    EXPECT_EQ(digits.size(), 16u);
}

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

struct HeaderCase {
    const char* name;
    httplib::Headers headers;
    bool accepted;
};

class CheckExtensionToken : public VaultTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(CheckExtensionToken, AcceptsOnlyTheStoredTokenInItsHeader) {
    ASSERT_TRUE(vault.set_setting("extension_token", kToken));
    EXPECT_EQ(check_extension_token(GetParam().headers, vault), GetParam().accepted) << GetParam().name;
}

const std::string T = kToken;
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

INSTANTIATE_TEST_SUITE_P(
    Headers, CheckExtensionToken,
    ::testing::Values(
        HeaderCase{"own header", {{"x-tolvo-token", T}}, true},
        HeaderCase{"header name in any case", {{"X-Tolvo-Token", T}}, true},
        HeaderCase{"authorization bearer", {{"authorization", "Bearer " + T}}, true},
        HeaderCase{"authorization bare", {{"Authorization", T}}, true},
        HeaderCase{"blanks around", {{"x-tolvo-token", " \t" + T + "\t "}}, true},
        HeaderCase{"bearer twice", {{"authorization", "Bearer Bearer " + T}}, true},
        HeaderCase{"bearer in own header", {{"x-tolvo-token", "Bearer " + T}}, true},
        HeaderCase{"first value counts", {{"x-tolvo-token", T}, {"x-tolvo-token", "wrong"}}, true},
        HeaderCase{"first value counts, wrong first", {{"x-tolvo-token", "wrong"}, {"x-tolvo-token", T}}, false},
        HeaderCase{"no header", {}, false},
        HeaderCase{"lower-case bearer", {{"authorization", "bearer " + T}}, false},
        HeaderCase{"blank before bearer", {{"authorization", " Bearer " + T}}, false},
        HeaderCase{"wrong own header, right authorization",
                   {{"x-tolvo-token", "wrong"}, {"authorization", "Bearer " + T}}, false},
        HeaderCase{"upper-case hex", {{"x-tolvo-token", kUpper}}, false},
        HeaderCase{"prefix of the token", {{"x-tolvo-token", T.substr(0, 47)}}, false},
        HeaderCase{"token and more", {{"x-tolvo-token", T + "0"}}, false},
        HeaderCase{"last digit differs", {{"x-tolvo-token", T.substr(0, 47) + "0"}}, false},
        HeaderCase{"control byte inside", {{"x-tolvo-token", T.substr(0, 24) + "\x01" + T.substr(24)}}, false},
        HeaderCase{"non-ASCII byte after", {{"x-tolvo-token", T + "\xc3\xa9"}}, false},
        // a refused own header does not fall back to authorization
        HeaderCase{"bad byte in own header", {{"x-tolvo-token", "\x7f"}, {"authorization", T}}, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST_F(VaultTest, ExtensionTokenCheckRefusesWhenNoneOrEmptyIsStored) {
    const httplib::Headers empty_value{{"x-tolvo-token", ""}};
    const httplib::Headers some_value{{"x-tolvo-token", kToken}};
    EXPECT_FALSE(check_extension_token(empty_value, vault));
    EXPECT_FALSE(check_extension_token(some_value, vault));
    ASSERT_TRUE(vault.set_setting("extension_token", ""));
    EXPECT_FALSE(check_extension_token(empty_value, vault));
    EXPECT_FALSE(check_extension_token(some_value, vault));
}

TEST_F(VaultTest, ExtensionTokenCheckWorksLockedAndWritesNothing) {
    ASSERT_TRUE(vault.set_setting("extension_token", kToken));
    ASSERT_TRUE(vault.is_locked());
    EXPECT_TRUE(check_extension_token({{"x-tolvo-token", kToken}}, vault));
    EXPECT_FALSE(check_extension_token({{"x-tolvo-token", "nope"}}, vault));
    auto log = vault.list_access_log(-1);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->empty());
}

class ExtensionTokenCommands : public VaultTest {
protected:
    // The commands take the shared state, as the dispatcher hands it over.
    SharedVault shared{std::move(vault)};
};

TEST_F(ExtensionTokenCommands, GetMakesAndStoresATokenOnceThenAnswersIt) {
    const std::string first = commands::get_extension_token(shared);
    EXPECT_EQ(first.size(), 48u);
    EXPECT_TRUE(is_lower_hex(first));
    EXPECT_EQ(shared.lock()->get_setting("extension_token"), first);
    EXPECT_EQ(commands::get_extension_token(shared), first);
    EXPECT_TRUE(check_extension_token({{"x-tolvo-token", first}}, *shared.lock()));
}

TEST_F(ExtensionTokenCommands, GetAnswersAStoredEmptyTokenAsItIs) {
    ASSERT_TRUE(shared.lock()->set_setting("extension_token", ""));
    EXPECT_EQ(commands::get_extension_token(shared), "");
}

TEST_F(ExtensionTokenCommands, ResetReplacesTheTokenAndLogsIt) {
    const std::string old_token = commands::get_extension_token(shared);
    const std::string new_token = commands::reset_extension_token(shared).value();
    EXPECT_NE(new_token, old_token);
    EXPECT_EQ(new_token.size(), 48u);
    EXPECT_EQ(commands::get_extension_token(shared), new_token);
    EXPECT_FALSE(check_extension_token({{"x-tolvo-token", old_token}}, *shared.lock()));
    EXPECT_TRUE(check_extension_token({{"x-tolvo-token", new_token}}, *shared.lock()));

    auto log = shared.lock()->list_access_log(-1);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ((*log)[0].event_type, "ext_token_reset");
    EXPECT_EQ((*log)[0].detail, "");
}

TEST_F(ExtensionTokenCommands, ResetThatCannotStoreTheTokenAnswersTheErrorAndKeepsTheOldOne) {
    const std::string old_token = commands::get_extension_token(shared);
    ASSERT_TRUE(shared.lock()->connection().execute_batch(
        "CREATE TRIGGER full BEFORE INSERT ON settings WHEN NEW.key = 'extension_token' "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    auto reset = commands::reset_extension_token(shared);
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error(), "Error de base de datos: database or disk is full");
    EXPECT_TRUE(check_extension_token({{"x-tolvo-token", old_token}}, *shared.lock()));
    EXPECT_TRUE(shared.lock()->list_access_log(-1)->empty()) << "nothing was reset";
}

TEST_F(ExtensionTokenCommands, TokenBelongsToTheOpenVaultFile) {
    const std::string default_token = commands::get_extension_token(shared);
    ASSERT_TRUE(shared.lock()->reopen(data_dir() + "/vault-acct-1.db"));
    EXPECT_FALSE(check_extension_token({{"x-tolvo-token", default_token}}, *shared.lock()));
    const std::string account_token = commands::get_extension_token(shared);
    EXPECT_NE(account_token, default_token);
    EXPECT_TRUE(check_extension_token({{"x-tolvo-token", account_token}}, *shared.lock()));
}

}  // namespace
}  // namespace tolvarium
