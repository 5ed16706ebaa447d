#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/extension_commands.hpp"
#include "helpers/temp_dir.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/dispatch/argument_decoder.hpp"
#include "platform/headless/headless_app.hpp"
#include "vault/database_file.hpp"

namespace tolvarium {
namespace {

TEST(ExtensionCommandBindings, BothCommandsAnswerTheTokenAsJsonText) {
    testing::TempDir tmp;
    auto conn = open_database(tmp.file("vault.db"));
    ASSERT_TRUE(conn);
    auto shared = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    HeadlessApp app{AppConfig{}};
    CommandBindings bindings;
    bind_browser_ext_commands(bindings);
    for (const char* name : {"get_extension_token", "reset_extension_token"}) {
        ASSERT_NE(bindings.body_for(name), nullptr) << name;
    }

    auto call = [&](const char* name) {
        const CommandSpec& command_spec = *find_command(name);
        auto decoded = decode_arguments(command_spec, nlohmann::json::object());
        EXPECT_TRUE(decoded);
        CallContext context{app, nullptr, shared, nullptr};
        return (*bindings.body_for(name))(command_spec, *decoded, context);
    };
    auto first = call("get_extension_token");
    ASSERT_TRUE(first);
    const std::string token = nlohmann::json::parse(*first).get<std::string>();
    EXPECT_EQ(token.size(), 48u);
    EXPECT_EQ(call("get_extension_token"), first);
    auto reset = call("reset_extension_token");
    ASSERT_TRUE(reset);
    EXPECT_NE(*reset, *first);
    EXPECT_EQ(call("get_extension_token"), reset);
}

}  // namespace
}  // namespace tolvarium
