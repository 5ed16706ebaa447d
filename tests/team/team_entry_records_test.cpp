// The secret part of a team entry: its written form is fixed byte for byte (every member's
// device reads it), and the reader takes only the five texts, refusing anything it would have
// to guess at.

#include <gtest/gtest.h>

#include "cloud/team/team_entry.hpp"

namespace tolvarium {
namespace {

TEST(EntryPlaintext, WritesCompactJsonWithTheFiveKeysInOrder) {
    EXPECT_EQ(write_entry_plaintext({}), R"({"username":"","password":"","url":"","notes":"","totp_secret":""})");

    const EntryPlaintext awkward{"ana", "di \"sí\" \\ y\nya\x01", "https://x.example", "ñandú €", "JBSWY3DPEHPK3PXP"};
    const auto text = write_entry_plaintext(awkward);
    EXPECT_EQ(text, "{\"username\":\"ana\",\"password\":\"di \\\"sí\\\" \\\\ y\\nya\\u0001\","
                    "\"url\":\"https://x.example\",\"notes\":\"ñandú €\",\"totp_secret\":\"JBSWY3DPEHPK3PXP\"}");
    auto read = read_entry_plaintext(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, awkward);
}

TEST(EntryPlaintext, ReadsObjectsInAnyOrderAndArraysOfFive) {
    const EntryPlaintext expected{"u", "p", "w", "n", "t"};
    for (const char* text : {
             R"({"totp_secret":"t","notes":"n","url":"w","password":"p","username":"u"})",
             R"( {"username":"u","password":"p","url":"w","notes":"n","totp_secret":"t","category":"x"} )",
             R"(["u","p","w","n","t"])",
         }) {
        auto read = read_entry_plaintext(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(*read, expected) << text;
    }
}

TEST(EntryPlaintext, RefusesWhatItWouldHaveToGuess) {
    struct Case {
        const char* text;
        const char* names;  // a part of the description that says what is wrong
    };
    const Case refused[] = {
        {R"({"username":"u","password":"p","url":"w","notes":"n"})", "missing field `totp_secret`"},
        {R"({"username":"u","password":"p","url":"w","notes":null,"totp_secret":"t"})", "`notes`"},
        {R"({"username":"u","password":"p","password":"q","url":"w","notes":"n","totp_secret":"t"})",
         "duplicate field `password`"},
        // A repeated key ahead of it hides no later one, and an ignored key repeated is as ambiguous.
        {R"({"x":1,"x":2,"username":"u","password":"p","password":"q","url":"w","notes":"n","totp_secret":"t"})",
         "duplicate field `x`"},
        {R"({"username":"u","password":"p","url":"w","notes":"n","totp_secret":"t","extra":1,"extra":2})",
         "duplicate field `extra`"},
        {R"(["u","p","w","n"])", "struct EntryPlaintext with 5 elements"},
        {R"(["u","p","w","n","t","x"])", "struct EntryPlaintext with 5 elements"},
        {R"("u")", "struct EntryPlaintext"},
        {R"(["u","p","w","n","t"] x)", "line 1"},
        {"", "line 1"},
    };
    for (const auto& c : refused) {
        auto read = read_entry_plaintext(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.error().find(c.names), std::string::npos) << c.text << ": " << read.error();
    }
}

TEST(TeamEntry, RowValuesThatAreNotTextsReadAsEmpty) {
    auto row = nlohmann::json::parse(R"({"id":7,"team_category_id":"c","created_by":"u","title":null,
                                         "created_at":null,"updated_at":"2026-01-01T00:00:00+00:00","data_enc":"x"})");
    EXPECT_EQ(TeamEntry::from_row(row, {"a", "b", "c", "d", "e"}).to_json().dump(),
              R"({"id":"","team_category_id":"c","created_by":"u","title":"","username":"a","password":"b",)"
              R"("url":"c","notes":"d","totp_secret":"e","created_at":"","updated_at":"2026-01-01T00:00:00+00:00"})");
}

}  // namespace
}  // namespace tolvarium
