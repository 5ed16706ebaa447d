#pragma once
// The `opts` argument of generate_password as the generator takes it, read from the record that
// the argument decoder made (all five fields present and of their types). The decoder has already
// refused every malformed object with its own message, so a read here fails only on a record that
// does not come from it: "missing field `{key}`".

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "generator/generator_options.hpp"
#include "app/dispatch/bindings.hpp"

namespace tolvarium {

template <>
struct ArgReader<GeneratorOptions> {
    static constexpr ArgType type = ArgType::GeneratorOptions;
    static std::expected<GeneratorOptions, std::string> read(const nlohmann::ordered_json& record);
};

}  // namespace tolvarium
