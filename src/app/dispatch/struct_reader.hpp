#pragma once
// Reading the object arguments (an entry's content, a team entry's content, generator options)
// the way the JSON reader reads a record: from an object by exact key (other keys ignored), or
// from an array of the values in declaration order. The answer is an object holding every field
// in declaration order, defaults filled in.
//
// Messages: "invalid type: {found}, expected struct {Name}" for any other JSON kind; a field's own
// conversion message; "missing field `{key}`" for the first missing required field in declaration
// order; "duplicate field `{key}`" for a field given twice; "invalid length {n}, expected struct {Name} with {m} elements" for an array too short for
// the required fields; "invalid length {n}, expected fewer elements in array" for one too long.

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "app/dispatch/command_table.hpp"

namespace tolvarium {

enum class FieldType { Text, U64, Bool };

struct FieldSpec {
    std::string_view key;
    FieldType type = FieldType::Text;
    bool required = true;
    std::string_view default_text;  // for an optional text field
};

struct RecordSpec {
    std::string_view name;  // "EntryInput"
    std::span<const FieldSpec> fields;
};

// The record read by an object argument of `type` (EntryInput, TeamEntryInput, GeneratorOptions).
const RecordSpec& record_spec(ArgType type);

// `repeated_keys`: keys the object held more than once, as its reader saw them; the first that
// names a field is refused before any field is read.
std::expected<nlohmann::ordered_json, std::string> read_record(const RecordSpec& command_spec, const nlohmann::json& value,
                                                               std::span<const std::string> repeated_keys = {});

}  // namespace tolvarium
