#include <gtest/gtest.h>

#include <regex>

#include "cloud/recovery/recovery_code.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "cloud/recovery/recovery_tasks.hpp"
#include "helpers/temp_dir.hpp"
#include "vault/database_file.hpp"

namespace tolvarium {
namespace {

TEST(RecoveryCode, IsSixGroupsOfFourFromTheUnambiguousAlphabet) {
    const std::regex shape("[A-HJKMNP-Z2-9]{4}(-[A-HJKMNP-Z2-9]{4}){5}");
    for (int i = 0; i < 200; ++i) {
        std::string code = generate_recovery_code();
        EXPECT_TRUE(std::regex_match(code, shape)) << code;
        EXPECT_EQ(normalize_recovery_code(code).size(), 24u);
    }
}

TEST(RecoveryCode, NormalisingKeepsOnlyAsciiLettersAndDigits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcd-efgh", "ABCDEFGH"},
        {" AB CD\tEF.GH_JK ", "ABCDEFGHJK"},
        {"o0-l1-i", "O0L1I"},  // passed through unchanged, so they never match a code
        {"ñandú-2", "AND2"},
        {"---", ""},
    };
    for (const auto& [entered, normalized] : cases) EXPECT_EQ(normalize_recovery_code(entered), normalized) << entered;
}

TEST(RecoveryEntries, ReadsOnlyAWellFormedList) {
    const std::vector<RecoveryEntry> two = {{"w1", "s1"}, {"w2", "s2"}};
    const std::vector<std::pair<std::string, std::optional<std::vector<RecoveryEntry>>>> cases = {
        {R"([{"wrap":"w1","salt":"s1"},{"wrap":"w2","salt":"s2"}])", two},
        {R"( [ {"salt":"s1","wrap":"w1","extra":1}, ["w2","s2"] ] )", two},
        {"[]", std::vector<RecoveryEntry>{}},
        {R"({"wrap":"w1","salt":"s1"})", std::nullopt},
        {R"([{"wrap":"w1"}])", std::nullopt},
        {R"([{"wrap":"w1","salt":5}])", std::nullopt},
        {R"([{"wrap":"w1","salt":"s1","salt":"s9"}])", std::nullopt},
        {R"([["w1"]])", std::nullopt},
        {R"([{"wrap":"w1","salt":"s1"}] x)", std::nullopt},
        {"no json", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_recovery_entries(text), expected) << text;
}

TEST(RecoveryEntries, WritesCompactJsonInOrderAndNeverAnEmptyList) {
    testing::TempDir dir;
    auto connection = open_database((dir.path() / "vault.db").string());
    ASSERT_TRUE(connection) << connection.error().text();
    Vault vault(std::move(*connection));

    EXPECT_TRUE(load_recovery_entries(vault).empty());
    ASSERT_TRUE(store_recovery_entries(vault, {{"w\"1", "s1"}, {"w2", "s2"}}));
    EXPECT_EQ(vault.get_setting(kRecoveryCodesSetting), R"([{"wrap":"w\"1","salt":"s1"},{"wrap":"w2","salt":"s2"}])");
    EXPECT_EQ(load_recovery_entries(vault).size(), 2u);

    ASSERT_TRUE(vault.set_setting(kRecoveryCodesSetting, R"([{"wrap":"w1"}])"));
    EXPECT_TRUE(load_recovery_entries(vault).empty()) << "a damaged setting reads as no records";

    ASSERT_TRUE(store_recovery_entries(vault, {}));
    EXPECT_EQ(vault.get_setting(kRecoveryCodesSetting), std::nullopt);
}

TEST(RecoveryTasks, EachCodeOpensItsOwnRecordAndDamagedRecordsArePassedOver) {
    auto made = generate_recovery_codes_task("maestra ñ");
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->codes.size(), 8u);
    ASSERT_EQ(made->entries.size(), 8u);

    auto opened = verify_recovery_code_task(made->entries, made->codes[5]);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->position, 5u);
    EXPECT_EQ(opened->master_password, "maestra ñ");

    // Only the first two records, the first with a damaged salt: the second still opens.
    std::vector<RecoveryEntry> damaged = {made->entries[0], made->entries[1]};
    damaged[0].salt = "AAAA";
    opened = verify_recovery_code_task(damaged, made->codes[1]);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->position, 1u);
    EXPECT_EQ(verify_recovery_code_task(damaged, made->codes[0]), std::unexpected(std::string(kWrongRecoveryCode)));

    // A record with an empty wrap would "open" under any key: it must open for no code.
    EXPECT_EQ(verify_recovery_code_task({{"", made->entries[0].salt}}, made->codes[0]),
              std::unexpected(std::string(kWrongRecoveryCode)));
    EXPECT_EQ(verify_recovery_code_task({}, made->codes[0]), std::unexpected(std::string(kWrongRecoveryCode)));
}

TEST(RecoverySalt, MustDecodeToSixteenBytes) {
    EXPECT_TRUE(decode_recovery_salt("AAAAAAAAAAAAAAAAAAAAAA=="));
    EXPECT_EQ(decode_recovery_salt("AAAA"), std::unexpected(std::string("salt size mismatch")));
    EXPECT_FALSE(decode_recovery_salt("not base64!"));
}

}  // namespace
}  // namespace tolvarium
