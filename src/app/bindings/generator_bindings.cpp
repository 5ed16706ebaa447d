#include "commands/generator_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/generator_options_arg.hpp"

namespace tolvarium {

void bind_generator_commands(CommandBindings& bindings) {
    bindings.bind("generate_password", &commands::generate_password);
    bindings.bind("generate_passphrase", &commands::generate_passphrase);
    bindings.bind("password_strength", &commands::password_strength);
}

}  // namespace tolvarium
