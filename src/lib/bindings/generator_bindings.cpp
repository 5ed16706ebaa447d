#include "generator/generator_options.hpp"
#include "generator/passphrase_generator.hpp"
#include "generator/password_generator.hpp"
#include "generator/password_strength.hpp"
#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

template <>
struct ArgReader<GeneratorOptions> {
    static constexpr ArgType type = ArgType::GeneratorOptions;
    static std::expected<GeneratorOptions, std::string> read(const nlohmann::ordered_json& record) {
        return read_generator_options(nlohmann::json::parse(record.dump()));
    }
};

void bind_generator_commands(CommandBindings& bindings) {
    bindings.bind("generate_password", +[](GeneratorOptions opts) { return generate_password(opts); });
    bindings.bind("generate_passphrase", &generate_passphrase);
    bindings.bind("password_strength", &password_strength);
}

}  // namespace tolvarium
