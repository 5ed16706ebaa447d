#pragma once
// The program's real bindings behind the real dispatcher, over a vault file in a temporary data
// folder: a test sends a command by name with JSON arguments and reads the one reply, as the
// page would.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "helpers/temp_dir.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/runtime/runtime.hpp"
#include "platform/headless/headless_app.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

struct Reply {
    bool ok = false;
    nlohmann::json value;  // the result on success, the error text (a JSON string) on failure

    // The error text, or "" for a success.
    std::string error() const { return ok ? std::string() : value.get<std::string>(); }
};

class BoundAppTest : public ::testing::Test {
protected:
    BoundAppTest();
    ~BoundAppTest() override;

    // Sends `command` with `args` through the dispatcher and waits for its reply.
    Reply call(const std::string& command, const nlohmann::json& args = nlohmann::json::object());

    // The vault unlocked with a fixed test key, without a key derivation.
    void unlock_with_test_key();
    // Adds a login straight through the vault; answers its id.
    std::int64_t seed_login(const std::string& title, const std::string& password, const std::string& url = "");

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    std::shared_ptr<SharedVault> shared;
    HeadlessApp app;
    std::shared_ptr<Window> main_window;
    CommandBindings bindings;
    Runtime runtime{2, 1};
    Dispatcher dispatcher{bindings, runtime};
};

}  // namespace tolvarium::testing
