#pragma once
// GeneratorOptions: what the generator panel asks of a random password, and its JSON reader.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace tolvarium {

struct GeneratorOptions {
    std::uint64_t length = 0;  // requested number of characters
    bool upper = false;
    bool lower = false;
    bool digits = false;
    bool symbols = false;

    bool operator==(const GeneratorOptions&) const = default;
};

// Reads the options from a JSON object with the keys `length`, `upper`, `lower`, `digits`,
// `symbols` (all required, other keys ignored) or from an array of those five values in that
// order. Refusals are the argument reader's texts, for example "missing field `digits`",
// "invalid type: string \"8\", expected u64", "invalid value: integer `-1`, expected u64",
// "invalid length 4, expected struct GeneratorOptions with 5 elements".
std::expected<GeneratorOptions, std::string> read_generator_options(const nlohmann::json& value);

}  // namespace tolvarium
