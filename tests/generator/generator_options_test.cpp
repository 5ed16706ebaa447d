/*
 * Checks how read_generator_options turns parsed JSON into a GeneratorOptions or into an error
 * text. Two tests feed it the accepted shapes, an object and an array, and compare the whole
 * struct. A parameterised test then takes one Refusal per run and compares the error word for
 * word.
 */
#include "generator/generator_options.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

// The object holds the fields in reverse of the struct's order (length, upper, lower, digits,
// symbols) with an unknown key among them, so a reader that went by position would fail.
TEST(GeneratorOptions, ReadsAnObjectInAnyKeyOrderIgnoringOtherKeys) {
    auto got = read_generator_options(nlohmann::json::parse(
        R"({"symbols":false,"extra":1,"digits":true,"lower":false,"upper":true,"length":16})"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, (GeneratorOptions{16, true, false, true, false}));
}

TEST(GeneratorOptions, ReadsAnArrayInFieldOrder) {
    // The length is 2^64 - 1, the largest a u64 holds; passing it through a signed or floating
    // type on the way would change it.
    auto got = read_generator_options(nlohmann::json::parse("[18446744073709551615,false,true,false,true]"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, (GeneratorOptions{UINT64_MAX, false, true, false, true}));
}

struct Refusal {
    const char* json;
    // Compared in full, so rewording the reader's errors means changing these rows too.
    const char* message;
};

class GeneratorOptionsRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(GeneratorOptionsRefuses, WithTheReadersMessage) {
    auto got = read_generator_options(nlohmann::json::parse(GetParam().json));
    ASSERT_FALSE(got) << GetParam().json;
    EXPECT_EQ(got.error(), GetParam().message);
}

// The empty object lacks every field but the message names `length`, the first in order. 8.0 is
// refused although it is whole, because the parser keeps it as floating point. Too few and too
// many array elements give different messages.
INSTANTIATE_TEST_SUITE_P(
    BadValues, GeneratorOptionsRefuses,
    ::testing::Values(
        Refusal{R"({"length":8,"upper":true,"lower":true,"symbols":true})", "missing field `digits`"},
        Refusal{R"({})", "missing field `length`"},
        Refusal{R"({"length":-1,"upper":true,"lower":true,"digits":true,"symbols":true})",
                "invalid value: integer `-1`, expected u64"},
        Refusal{R"({"length":1.5,"upper":true,"lower":true,"digits":true,"symbols":true})",
                "invalid type: floating point `1.5`, expected u64"},
        Refusal{R"({"length":8.0,"upper":true,"lower":true,"digits":true,"symbols":true})",
                "invalid type: floating point `8.0`, expected u64"},
        Refusal{R"({"length":"8","upper":true,"lower":true,"digits":true,"symbols":true})",
                "invalid type: string \"8\", expected u64"},
        Refusal{R"({"length":8,"upper":1,"lower":true,"digits":true,"symbols":true})",
                "invalid type: integer `1`, expected a boolean"},
        Refusal{R"({"length":8,"upper":true,"lower":null,"digits":true,"symbols":true})",
                "invalid type: null, expected a boolean"},
        Refusal{R"([8,true,true,true])",
                "invalid length 4, expected struct GeneratorOptions with 5 elements"},
        Refusal{R"([8,true,true,true,true,true])", "invalid length 6, expected fewer elements in array"},
        Refusal{R"([8,true,"no",true,true])", "invalid type: string \"no\", expected a boolean"},
        Refusal{R"("length 8")", "invalid type: string \"length 8\", expected struct GeneratorOptions"},
        Refusal{R"(null)", "invalid type: null, expected struct GeneratorOptions"}));

}  // namespace
}  // namespace tolvarium
