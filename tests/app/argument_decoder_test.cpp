/*
 * Feeds JSON text and raw byte payloads to decode_arguments, using real rows fetched with
 * find_command, and checks both outcomes. Refusals are compared as whole messages, through a
 * helper that turns a decoding result into one string. Successes are read back by position and by
 * variant alternative, so a change in argument order or in the stored integer type fails as well.
 * Each test builds its own payloads, and nothing is shared between them. The expected texts name
 * the key, the command and the reason, in that order.
 */
#include "app/dispatch/argument_decoder.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

using nlohmann::json;

// Gives a marker text when decoding succeeds, so a case that should have been refused fails with a
// readable mismatch instead of reading an error that is not there. The lookup result is
// dereferenced unchecked, so the command has to exist in the table.
std::string refusal(const char* command, const IpcPayload& payload) {
    auto decoded = decode_arguments(*find_command(command), payload);
    return decoded ? std::string("<decoded>") : decoded.error();
}

// The payload stays as text until the loop parses it. That keeps 5 and 5.0 apart as different JSON
// numbers and lets a failing case print its input as written.
struct Case {
    const char* command;
    const char* payload;  // JSON text
    const char* expected;
};

// Two kinds of refusal are kept apart. A value of another JSON kind is an invalid type, while an
// integer outside the target range is an invalid value. For an i64, 1.5 is the first kind and
// 9223372036854775808, one above the highest i64, is the second.
TEST(DecodeArguments, RefusalsCarryTheKeyTheCommandAndTheReadersMessage) {
    // Payloads that are not objects, such as [5] or 5, are reported as if the key were absent, and
    // keys match by exact case, so "ID" does not supply id. A float is refused even when it is
    // whole, as 5.0 shows, and 1e21 is printed with all its digits. In a byte array each element
    // is checked on its own: [1,256] fails on 256, not on the 1 before it.
    const Case cases[] = {
        {"get_password", "{}", "invalid args `id` for command `get_password`: command get_password missing required key id"},
        {"get_password", R"({"ID":5})", "invalid args `id` for command `get_password`: command get_password missing required key id"},
        {"get_password", "[5]", "invalid args `id` for command `get_password`: command get_password missing required key id"},
        {"get_password", "5", "invalid args `id` for command `get_password`: command get_password missing required key id"},
        {"get_password", R"({"id":1.5})", "invalid args `id` for command `get_password`: invalid type: floating point `1.5`, expected i64"},
        {"get_password", R"({"id":5.0})", "invalid args `id` for command `get_password`: invalid type: floating point `5.0`, expected i64"},
        {"get_password", R"({"id":1e21})", "invalid args `id` for command `get_password`: invalid type: floating point `1000000000000000000000.0`, expected i64"},
        {"get_password", R"({"id":null})", "invalid args `id` for command `get_password`: invalid type: null, expected i64"},
        {"get_password", R"({"id":"5"})", "invalid args `id` for command `get_password`: invalid type: string \"5\", expected i64"},
        {"get_password", R"({"id":"a\"b\\c\nd"})", "invalid args `id` for command `get_password`: invalid type: string \"a\\\"b\\\\c\\nd\", expected i64"},
        {"get_password", R"({"id":true})", "invalid args `id` for command `get_password`: invalid type: boolean `true`, expected i64"},
        {"get_password", R"({"id":[1]})", "invalid args `id` for command `get_password`: invalid type: sequence, expected i64"},
        {"get_password", R"({"id":{}})", "invalid args `id` for command `get_password`: invalid type: map, expected i64"},
        {"get_password", R"({"id":9223372036854775808})", "invalid args `id` for command `get_password`: invalid value: integer `9223372036854775808`, expected i64"},
        {"get_entries", R"({"category":5})", "invalid args `category` for command `get_entries`: invalid type: integer `5`, expected a string"},
        {"set_auto_backup_config", R"({"enabled":true,"intervalHours":-1,"dir":"","preferredHour":3})",
         "invalid args `intervalHours` for command `set_auto_backup_config`: invalid value: integer `-1`, expected u64"},
        {"set_auto_backup_config", R"({"enabled":true,"intervalHours":1,"dir":"","preferredHour":2147483648})",
         "invalid args `preferredHour` for command `set_auto_backup_config`: invalid value: integer `2147483648`, expected i32"},
        {"set_auto_backup_config", R"({"enabled":1})",
         "invalid args `enabled` for command `set_auto_backup_config`: invalid type: integer `1`, expected a boolean"},
        {"generate_passphrase", R"({"wordCount":-2})", "invalid args `wordCount` for command `generate_passphrase`: invalid value: integer `-2`, expected usize"},
        {"team_list_audit_log", R"({"categoryId":"c","limit":-1})", "invalid args `limit` for command `team_list_audit_log`: invalid value: integer `-1`, expected u32"},
        {"team_list_audit_log", R"({"categoryId":"c","limit":4294967296})", "invalid args `limit` for command `team_list_audit_log`: invalid value: integer `4294967296`, expected u32"},
        {"cloud_upload_avatar", R"({"imageBytes":[1,256],"fileName":"a","mimeType":"b"})", "invalid args `imageBytes` for command `cloud_upload_avatar`: invalid value: integer `256`, expected u8"},
        {"cloud_upload_avatar", R"({"imageBytes":[-1]})", "invalid args `imageBytes` for command `cloud_upload_avatar`: invalid value: integer `-1`, expected u8"},
        {"cloud_upload_avatar", R"({"imageBytes":"AAEC"})", "invalid args `imageBytes` for command `cloud_upload_avatar`: invalid type: string \"AAEC\", expected a sequence"},
        {"cloud_upload_avatar", R"({"imageBytes":[1.5]})", "invalid args `imageBytes` for command `cloud_upload_avatar`: invalid type: floating point `1.5`, expected u8"},
        // The first failing argument ends the decoding.
        {"rename_category", "{}", "invalid args `oldName` for command `rename_category`: command rename_category missing required key oldName"},
        {"move_entry_category", R"({"id":"x"})", "invalid args `id` for command `move_entry_category`: invalid type: string \"x\", expected i64"},
        {"vault_setup", R"({"password":null})", "invalid args `password` for command `vault_setup`: invalid type: null, expected a string"},
        {"cloud_login", R"({"email":"a@b.c"})", "invalid args `password` for command `cloud_login`: command cloud_login missing required key password"},
    };
    // The command and payload are streamed into the failure message because every case shares this
    // one assertion.
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.command, json::parse(c.payload)), c.expected) << c.command << " " << c.payload;
    }
}

// A bytes payload has no keys to look up, so it gets its own message rather than the missing key
// one.
TEST(DecodeArguments, RawBytesPayloadRefusesEveryArgumentButIsIgnoredWithoutArguments) {
    IpcPayload bytes = RawBytes{1, 2, 3};
    // category is an optional argument, yet it is refused here: a bytes payload does not count as
    // leaving an optional out.
    EXPECT_EQ(refusal("get_entries", bytes),
              "invalid args `category` for command `get_entries`: command get_entries expected a value for key "
              "category but the IPC call used a bytes payload");
    EXPECT_EQ(refusal("get_password", bytes),
              "invalid args `id` for command `get_password`: command get_password expected a value for key id but "
              "the IPC call used a bytes payload");
    // A row without arguments has nothing to look up, so the payload's form does not matter.
    // Bytes, an array and an object with an unknown key all decode.
    for (const char* no_args : {"vault_lock", "get_categories", "empty_trash"}) {
        EXPECT_TRUE(decode_arguments(*find_command(no_args), bytes).has_value()) << no_args;
        EXPECT_TRUE(decode_arguments(*find_command(no_args), json::array({1})).has_value()) << no_args;
        EXPECT_TRUE(decode_arguments(*find_command(no_args), json{{"x", 1}}).has_value()) << no_args;
    }
}

TEST(DecodeArguments, AbsentOrNullOptionalsAreNoneAndDecoderDefaultsAreFilled) {
    // The two array payloads count as having no keys. The elements of [1,2] are not taken by
    // position, otherwise the 1 would be refused as category, which has to be text.
    for (const char* payload : {"{}", R"({"category":null,"search":null,"columns":null})", "[]", R"([1,2])"}) {
        auto decoded = decode_arguments(*find_command("get_entries"), json::parse(payload));
        ASSERT_TRUE(decoded.has_value()) << payload;
        // An absent argument still takes up its slot. Bodies find their arguments by position, so
        // dropping empty ones would shift those that follow.
        ASSERT_EQ(decoded->size(), 3u);
        // This covers search too, whose default belongs to the body and not to the decoder. The
        // decoder hands it over empty and leaves the choice of value to the body.
        for (const auto& argument : *decoded) EXPECT_TRUE(std::holds_alternative<std::monostate>(argument)) << payload;
    }
    // Here the row leaves its defaults to the decoder, so an absent key and an explicit null both
    // come out as 4, "-" and "es", never as an empty slot.
    for (const char* payload : {"{}", R"({"wordCount":null,"separator":null,"lang":null})"}) {
        auto decoded = decode_arguments(*find_command("generate_passphrase"), json::parse(payload));
        ASSERT_TRUE(decoded.has_value());
        // std::get throws when the variant holds another alternative, so this line also fixes that
        // a usize argument is stored as a 64-bit unsigned integer.
        EXPECT_EQ(std::get<std::uint64_t>((*decoded)[0]), 4u);
        EXPECT_EQ(std::get<std::string>((*decoded)[1]), "-");
        EXPECT_EQ(std::get<std::string>((*decoded)[2]), "es");
    }
    // Given values replace each default, the single space is kept as it is, and the unknown key
    // "other" is ignored.
    auto given = decode_arguments(*find_command("generate_passphrase"),
                                  json::parse(R"({"wordCount":7,"separator":" ","lang":"en","other":1})"));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(std::get<std::uint64_t>((*given)[0]), 7u);
    EXPECT_EQ(std::get<std::string>((*given)[1]), " ");
    EXPECT_EQ(std::get<std::string>((*given)[2]), "en");
}

TEST(DecodeArguments, KeepsTheFullUnsignedAndSignedRanges) {
    // 18446744073709551615 is the highest u64, which neither a signed 64-bit integer nor a double
    // can hold exactly, so a detour through either would show. -2147483648 is the lowest i32.
    // Positions follow the row: enabled 0, intervalHours 1, dir 2, preferredHour 3.
    auto big = decode_arguments(*find_command("set_auto_backup_config"),
                                json::parse(R"({"enabled":false,"intervalHours":18446744073709551615,"dir":"d","preferredHour":-2147483648})"));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(std::get<std::uint64_t>((*big)[1]), UINT64_MAX);
    // The i32 keeps an alternative of its own instead of being widened to 64 bits, so a body has
    // to ask for exactly that type.
    EXPECT_EQ(std::get<std::int32_t>((*big)[3]), INT32_MIN);
    // The lowest i64 has no positive counterpart in the same type, so a reader that parsed the
    // digits first and negated afterwards would overflow here.
    auto low = decode_arguments(*find_command("get_password"), json::parse(R"({"id":-9223372036854775808})"));
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(std::get<std::int64_t>((*low)[0]), INT64_MIN);
}

// Record errors carry the name of the argument, not that of the field, unless the field is
// missing. A null tags is therefore reported under `entry`, with only the expected type to go by.
TEST(DecodeArguments, ObjectArgumentsAreReadAsRecords) {
    // Missing fields are reported in the record's own order: {"username":"u"} lacks several, and
    // title is the one named. A field's default applies only when the field is absent, so a null
    // tags is refused, unlike a null optional argument. In array form, five elements are too few
    // for EntryInput and eleven too many, and the message gives the full count of 10 although some
    // fields have defaults. An entry without totp_secret is fine for add_entry but not for
    // team_add_entry.
    const Case cases[] = {
        {"add_entry", R"({"entry":5})", "invalid args `entry` for command `add_entry`: invalid type: integer `5`, expected struct EntryInput"},
        {"add_entry", R"({"entry":null})", "invalid args `entry` for command `add_entry`: invalid type: null, expected struct EntryInput"},
        {"add_entry", R"({"entry":{"title":"t","username":"u","password":"p","url":"w","notes":"n"}})",
         "invalid args `entry` for command `add_entry`: missing field `category`"},
        {"add_entry", R"({"entry":{"username":"u"}})", "invalid args `entry` for command `add_entry`: missing field `title`"},
        {"add_entry", R"({"entry":{"title":"t","username":"u","password":"p","url":"w","notes":"n","category":"c","tags":null}})",
         "invalid args `entry` for command `add_entry`: invalid type: null, expected a string"},
        {"add_entry", R"({"entry":["t","u","p","w","n"]})",
         "invalid args `entry` for command `add_entry`: invalid length 5, expected struct EntryInput with 10 elements"},
        {"add_entry", R"({"entry":["t","u","p","w","n","c","e","s","[]","g","x"]})",
         "invalid args `entry` for command `add_entry`: invalid length 11, expected fewer elements in array"},
        {"add_entry", R"({"entry":["t","u","p","w","n",3]})",
         "invalid args `entry` for command `add_entry`: invalid type: integer `3`, expected a string"},
        {"update_entry", R"({"entry":{}})", "invalid args `id` for command `update_entry`: command update_entry missing required key id"},
        {"generate_password", R"({"opts":{"length":16,"upper":true,"lower":true,"symbols":false}})",
         "invalid args `opts` for command `generate_password`: missing field `digits`"},
        {"generate_password", R"({"opts":{"length":-1,"upper":true,"lower":true,"digits":true,"symbols":false}})",
         "invalid args `opts` for command `generate_password`: invalid value: integer `-1`, expected u64"},
        {"generate_password", R"({"opts":{"length":16.5,"upper":true,"lower":true,"digits":true,"symbols":false}})",
         "invalid args `opts` for command `generate_password`: invalid type: floating point `16.5`, expected u64"},
        {"generate_password", R"({"opts":[16,true,true,true]})",
         "invalid args `opts` for command `generate_password`: invalid length 4, expected struct GeneratorOptions with 5 elements"},
        {"generate_password", R"({"opts":[16,true,true,true,true,true]})",
         "invalid args `opts` for command `generate_password`: invalid length 6, expected fewer elements in array"},
        {"generate_password", R"({"opts":"x"})",
         "invalid args `opts` for command `generate_password`: invalid type: string \"x\", expected struct GeneratorOptions"},
        {"team_add_entry", R"({"categoryId":"c","encKey":"k","entry":{"title":"t","username":"u","password":"p","url":"w","notes":"n"}})",
         "invalid args `entry` for command `team_add_entry`: missing field `totp_secret`"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.command, json::parse(c.payload)), c.expected) << c.command << " " << c.payload;
    }
}

TEST(DecodeArguments, RecordsComeBackWithEveryFieldInOrderAndTheirDefaults) {
    // Array elements fill the fields from the front. The seventh replaces the entry_type default,
    // and the last three fields get theirs: "", "[]" and "".
    auto seven = decode_arguments(*find_command("add_entry"), json::parse(R"({"entry":["t","u","p","w","n","c","note"]})"));
    ASSERT_TRUE(seven.has_value());
    // The record is an ordered_json, which keeps insertion order, so comparing the dumped text
    // checks the order of the fields as well as their values.
    EXPECT_EQ(std::get<nlohmann::ordered_json>((*seven)[0]).dump(),
              R"({"title":"t","username":"u","password":"p","url":"w","notes":"n","category":"c","entry_type":"note","totp_secret":"","custom_fields":"[]","tags":""})");

    // json::parse builds a plain json object, which sorts its keys, so the order of the result can
    // only come from the record's own field list. "Title" differs from title by case, which makes
    // it an unknown key: its 5 is dropped, not refused.
    auto object = decode_arguments(
        *find_command("add_entry"),
        json::parse(R"({"entry":{"tags":"x","category":"c","notes":"n","url":"w","password":"p","username":"u","title":"t","Title":5,"extra":1}})"));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(std::get<nlohmann::ordered_json>((*object)[0]).dump(),
              R"({"title":"t","username":"u","password":"p","url":"w","notes":"n","category":"c","entry_type":"password","totp_secret":"","custom_fields":"[]","tags":"x"})");

    // A length of 0 passes because only the type and range are checked at this stage. The extra
    // key does not reach the result, so a body sees just the five known fields.
    auto options = decode_arguments(*find_command("generate_password"),
                                    json::parse(R"({"opts":{"length":0,"upper":true,"lower":false,"digits":true,"symbols":false,"extra":"ignored"}})"));
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(std::get<nlohmann::ordered_json>((*options)[0]).dump(),
              R"({"length":0,"upper":true,"lower":false,"digits":true,"symbols":false})");
    // By position the elements are length, upper, lower, digits and symbols, so the fourth one,
    // true, turns on digits.
    auto as_array = decode_arguments(*find_command("generate_password"), json::parse(R"({"opts":[8,false,false,true,false]})"));
    ASSERT_TRUE(as_array.has_value());
    EXPECT_EQ(std::get<nlohmann::ordered_json>((*as_array)[0]).dump(),
              R"({"length":8,"upper":false,"lower":false,"digits":true,"symbols":false})");
}

}  // namespace
}  // namespace tolvarium
