#include "commands/backup_text.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

TEST(BackupText, JoinsFourPartsWithFullStops) {
    EXPECT_EQ(join_backup_text('1', "c2FsdA==", "cGF5"), "TVBK.1.c2FsdA==.cGF5");
}

TEST(BackupText, SplitAcceptsOnlyFourPartsWithMagicAndVersion) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"TVBK.1.salt.payload", true},
        {"TVBK.1.salt.pay.load.with.dots", true},
        {"TVBK.1.salt.", true},
        {"TVBK.1.salt", false},
        {"tvbk.1.salt.payload", false},
        {"TVBK.2.salt.payload", false},
        {"TVBK.01.salt.payload", false},
        {"TVBK.11.salt.payload", false},
        {" TVBK.1.salt.payload", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(split_backup_text(c.text, "1").has_value(), c.accepted) << c.text;

    const auto parts = split_backup_text("TVBK.1.salt.pay.load", "1");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->salt_base64, "salt");
    EXPECT_EQ(parts->payload, "pay.load");
    EXPECT_TRUE(split_backup_text("TVBK.2.s.p", "2"));
}

TEST(BackupEntriesJson, WritesCompactArrayWithMembersInByteOrder) {
    const BackupEntry e{"t", "u", "p", "url", "n", "c", "note", "s", "[]", "a,b"};
    EXPECT_EQ(write_backup_entries_json({e}),
              R"([{"category":"c","custom_fields":"[]","entry_type":"note","notes":"n","password":"p",)"
              R"("tags":"a,b","title":"t","totp_secret":"s","url":"url","username":"u"}])");
    EXPECT_EQ(write_backup_entries_json({}), "[]");
}

TEST(BackupEntriesJson, ReadsBackWhatItWrites) {
    const std::vector<BackupEntry> entries = {
        {"Banco \"uno\"", "ana", "pw\n2", "https://x", "línea\nsegunda", "", "card", "", R"([{"key":"k","value":"v"}])",
         ""},
        {"", "", "", "", "", "General", "password", "JBSWY3DP", "", "x"},
    };
    EXPECT_EQ(read_backup_entries_json(write_backup_entries_json(entries)), (BackupEntriesRead{entries, 0}));
}

TEST(BackupEntriesJson, AnAutomaticBackupCarriesEachEntrysIdentity) {
    BackupEntry e{"t", "u", "p", "url", "n", "c", "note", "s", "[]", "a,b"};
    e.identity = BackupIdentity{"7", "2026-01-02 03:04:05", "cid-7", "2026-01-03T00:00:00+00:00"};
    const std::string json = write_backup_entries_json({e}, BackupMembers::ContentAndIdentity);
    EXPECT_EQ(json, R"([{"category":"c","client_updated_at":"2026-01-03T00:00:00+00:00","cloud_id":"cid-7",)"
                    R"("created_at":"2026-01-02 03:04:05","custom_fields":"[]","entry_type":"note","id":"7","notes":"n",)"
                    R"("password":"p","tags":"a,b","title":"t","totp_secret":"s","url":"url","username":"u"}])");
    EXPECT_EQ(read_backup_entries_json(json).value().entries, std::vector{e});
    // A password-protected backup carries the content alone.
    EXPECT_EQ(read_backup_entries_json(write_backup_entries_json({e})).value().entries[0].identity, std::nullopt);
}

TEST(BackupEntriesJson, MissingOrNonStringMembersOfARecordTakeDefaults) {
    const auto read = read_backup_entries_json(R"([{"title": null, "category": "", "tags": 3}])");
    ASSERT_TRUE(read);
    const BackupEntry empty_category{"Sin título", "", "", "", "", "", "password", "", "[]", ""};
    EXPECT_EQ(*read, (BackupEntriesRead{{empty_category}, 0}));
}

TEST(BackupEntriesJson, ElementsThatHoldNoEntryAreLeftOutAndCounted) {
    struct Case {
        const char* text;
        std::size_t records;
        std::size_t left_out;
    };
    const Case cases[] = {
        {"[]", 0, 0},
        {R"([5, "x", true, null, [], [{"title": "t"}]])", 0, 6},
        {R"([{}, {"other": "y"}, {"title": null}, {"title": 1, "tags": []}])", 0, 4},
        {R"([{}, {"tags": ""}, 7, {"title": "t", "nested": {"title": "u"}}])", 2, 2},
    };
    for (const Case& c : cases) {
        const auto read = read_backup_entries_json(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->entries.size(), c.records) << c.text;
        EXPECT_EQ(read->left_out, c.left_out) << c.text;
    }
    std::string crafted = "[{}";
    for (int i = 1; i < 100000; ++i) crafted += ",{}";
    crafted += "]";
    EXPECT_EQ(read_backup_entries_json(crafted), (BackupEntriesRead{{}, 100000}));
}

TEST(BackupEntriesJson, RefusesWhatIsNotAnArray) {
    for (const char* text : {"", "{}", "\"[]\"", "[1,", "not json", R"([{"title": "t", "x": -1e400}])"}) {
        const auto read = read_backup_entries_json(text);
        ASSERT_FALSE(read) << text;
        EXPECT_FALSE(read.error().empty());
    }
}

// How a record reads in the less common shapes a hand-edited or foreign file may have: a member
// written twice counts as its last value (a later non-text undoes an earlier text), a member name
// written with escapes is that name, values nested inside a record are nothing of it, and an
// identity needs only one of its two naming members.
TEST(BackupEntriesJson, ReadsRecordsOfUnusualShapeAsTheirLastWordSays) {
    struct Case {
        const char* text;
        std::vector<BackupEntry> entries;
        std::size_t left_out;
    };
    const auto entry = [](std::string title, std::string username = "") {
        return BackupEntry{std::move(title), std::move(username), "", "", "", "General", "password", "", "[]", ""};
    };
    BackupEntry with_cloud_id = entry("t");
    with_cloud_id.identity = BackupIdentity{"", "", "c-1", ""};
    BackupEntry with_id = entry("Sin título", "u");
    with_id.identity = BackupIdentity{"9", "", "", "2026"};
    const Case cases[] = {
        {R"([{"title": "a", "title": "b"}])", {entry("b")}, 0},
        {R"([{"title": "a", "username": "u", "title": null}])", {entry("Sin título", "u")}, 0},
        {R"([{"title": "a", "title": 5}])", {}, 1},
        {R"([{"ti\u0074le": "esc\"ape\u00f1"}])", {entry("esc\"apeñ")}, 0},
        {R"([{"title": "t", "x": {"title": "inner", "y": [1, {"z": "w"}]}, "tags": ["a"]}])", {entry("t")}, 0},
        {R"([{"title": "t", "cloud_id": "c-1", "id": 3}])", {with_cloud_id}, 0},
        {R"([{"username": "u", "id": "9", "client_updated_at": "2026", "created_at": false}])", {with_id}, 0},
        {R"([{"id": "9", "cloud_id": "c"}, [], {"title": "x"}, "t"])", {entry("x")}, 3},
    };
    for (const Case& c : cases) {
        const auto read = read_backup_entries_json(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error();
        EXPECT_EQ(*read, (BackupEntriesRead{c.entries, c.left_out})) << c.text;
    }
}

// The refusals name the fault as the JSON reader words it, with where it stands.
TEST(BackupEntriesJson, RefusalsCarryTheReadersOwnWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        {"{}", "invalid type: expected a JSON array of entries, found object"},
        {"\"[]\"", "invalid type: expected a JSON array of entries, found string"},
        {"5", "invalid type: expected a JSON array of entries, found number"},
        {"null", "invalid type: expected a JSON array of entries, found null"},
        {"true", "invalid type: expected a JSON array of entries, found boolean"},
        {"-0.5", "invalid type: expected a JSON array of entries, found number"},
        {"[1,", "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing value - "
                "unexpected end of input; expected '[', '{', or a literal"},
        {"[1] x", "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error while parsing value - "
                  "invalid literal; last read: '1] x'; expected end of input"},
        {R"([{"title": "t", "x": -1e400}])", "[json.exception.out_of_range.406] number overflow parsing '-1e400'"},
        {R"([{"title": "t\u00"}])", "[json.exception.parse_error.101] parse error at line 1, column 18: syntax error while "
                                    "parsing value - invalid string: '\\u' must be followed by 4 hex digits; last read: "
                                    "'\"t\\u00\"'"},
    };
    for (const auto& [text, message] : cases) {
        const auto read = read_backup_entries_json(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), message) << text;
    }
}

// The text as the program writes it (compact) is read by a quicker path than the same text with
// white space between its tokens; both must read every text alike, escapes and faults included.
TEST(BackupEntriesJson, CompactAndSpacedTextsReadAlike) {
    const char* records[] = {
        R"({"title":"a","title":"b","username":"u"})",
        R"({"title":"\u00f1 \ud83d\ude00 \"q\\ \/ \b\f\n\r\t \u0000","tags":"ñé"})",
        R"({"id":"7","created_at":"c","client_updated_at":"t"})",
        R"({"cloud_id":"x","notes":"n"})",
        R"({})",
        R"({"other":"y"})",
        R"({"title":"\ud83d"})",
        R"({"title":"\ude00"})",
        R"({"title":"\x"})",
        R"({"title":"\u12G4"})",
        "{\"title\":\"\x01\"}",
        "{\"title\":\"\xff\"}",
        R"({"title":"open)",
    };
    const auto spaced = [](const std::string& compact) {
        std::string out;
        bool in_text = false;
        for (std::size_t i = 0; i < compact.size(); ++i) {
            const char c = compact[i];
            out += c;
            if (c == '\\' && in_text && i + 1 < compact.size()) {
                out += compact[++i];
                continue;
            }
            if (c == '"') in_text = !in_text;
            if (!in_text && (c == '{' || c == ',' || c == ':' || c == '[')) out += " \n";
        }
        return out;
    };
    for (const char* record : records) {
        const std::string compact = std::string("[") + record + "," + R"({"title":"last"}])";
        const auto quick = read_backup_entries_json(compact);
        const auto full = read_backup_entries_json(spaced(compact));
        ASSERT_EQ(quick.has_value(), full.has_value()) << compact;
        if (quick) {
            EXPECT_EQ(*quick, *full) << compact;
        } else {
            // Where the fault stands differs with the spacing; the fault itself does not.
            EXPECT_EQ(quick.error().substr(0, quick.error().find(" at line")),
                      full.error().substr(0, full.error().find(" at line")))
                << compact;
        }
    }
}

}  // namespace
}  // namespace tolvarium
