// The table of import files (tests/fixtures/imports/cases.json), held against the vault's own
// imports: the files of the formats the vault reads itself (its CSV, Bitwarden JSON) add exactly
// the entries the table says must arrive, every field as written, and answer their number. The
// page's suite holds its readers to the same table, so what the page reports as left out is what
// the vault left out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_test_support.hpp"
#include "commands/csv_import_export.hpp"

namespace tolvarium {
namespace {

std::filesystem::path fixtures() {
    const char* source = std::getenv("TOLVARIUM_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tests" / "fixtures" / "imports";
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

EntryInput arrived(const nlohmann::json& e) {
    EntryInput input;
    input.title = e.at("title");
    input.username = e.at("username");
    input.password = e.at("password");
    input.url = e.at("url");
    input.notes = e.at("notes");
    input.category = e.at("category");
    input.entry_type = e.at("entry_type");
    input.totp_secret = e.at("totp_secret");
    input.custom_fields = e.at("custom_fields");
    input.tags = e.at("tags");
    return input;
}

class ImportFilesTest : public testing::SharedVaultTest {
protected:
    ImportFilesTest() { vault.install_key(testing::test_key()); }
};

TEST_F(ImportFilesTest, EachFileTheVaultReadsAddsWhatMustArrive) {
    const auto cases = nlohmann::json::parse(read_text(fixtures() / "cases.json"));
    int checked = 0;
    for (const auto& c : cases) {
        const std::string format = c.at("format");
        if (format != "csv" && format != "bitwarden") continue;
        ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
        const std::string content = read_text(fixtures() / c.at("file").get<std::string>());
        const auto added = format == "csv" ? commands::import_entries_csv(content, *state)
                                           : commands::import_bitwarden(content, *state);
        std::vector<EntryInput> expected;
        for (const auto& e : c.at("arrive")) expected.push_back(arrived(e));
        std::sort(expected.begin(), expected.end(), [](const EntryInput& a, const EntryInput& b) {
            return std::tie(a.title, a.username) < std::tie(b.title, b.username);
        });
        EXPECT_EQ(added, static_cast<std::uint32_t>(expected.size())) << c.at("file");
        EXPECT_EQ(testing::plain_entries(vault), expected) << c.at("file");
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace tolvarium
