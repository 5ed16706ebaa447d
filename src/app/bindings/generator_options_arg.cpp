#include "app/bindings/generator_options_arg.hpp"

#include <fmt/format.h>

namespace tolvarium {

std::expected<GeneratorOptions, std::string> ArgReader<GeneratorOptions>::read(const nlohmann::ordered_json& record) {
    auto missing = [](const char* key) { return std::unexpected(fmt::format("missing field `{}`", key)); };
    GeneratorOptions options;
    auto length = record.find("length");
    if (length == record.end() || !length->is_number_unsigned()) return missing("length");
    options.length = length->get<std::uint64_t>();
    const std::pair<const char*, bool*> flags[] = {
        {"upper", &options.upper},
        {"lower", &options.lower},
        {"digits", &options.digits},
        {"symbols", &options.symbols},
    };
    for (const auto& [key, target] : flags) {
        auto flag = record.find(key);
        if (flag == record.end() || !flag->is_boolean()) return missing(key);
        *target = flag->get<bool>();
    }
    return options;
}

}  // namespace tolvarium
