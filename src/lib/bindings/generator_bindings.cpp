#include "generator/passphrase_generator.hpp"
#include "generator/password_generator.hpp"
#include "generator/password_strength.hpp"
#include "lib/bindings/area_bindings.hpp"
#include "lib/bindings/generator_options_arg.hpp"

namespace tolvarium {

void bind_generator_commands(CommandBindings& bindings) {
    bindings.bind("generate_password", &generate_password);
    bindings.bind("generate_passphrase", &generate_passphrase);
    bindings.bind("password_strength", &password_strength);
}

}  // namespace tolvarium
