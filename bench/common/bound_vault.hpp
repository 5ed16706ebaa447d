#pragma once
// The program's own bindings behind the real dispatcher over a second connection to a large
// vault's file, unlocked with its key: a bench sends a command by name and gets the JSON text of
// the reply the page would parse.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/large_vault.hpp"
#include "app/dispatch/bindings.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/runtime/runtime.hpp"
#include "platform/headless/headless_app.hpp"

namespace tolvarium::bench {

class BoundVault {
public:
    explicit BoundVault(LargeVault& large);
    ~BoundVault();
    BoundVault(const BoundVault&) = delete;
    BoundVault& operator=(const BoundVault&) = delete;

    // The reply's JSON text for a command without arguments that answers on the calling thread;
    // throws on a refusal, so that a broken command cannot pass as a fast one.
    std::string call(const std::string& command);
    // The same with an argument object, as the page sends it.
    std::string call(const std::string& command, const nlohmann::json& args);

private:
    HeadlessApp app_;
    std::shared_ptr<Window> window_;
    CommandBindings bindings_;
    Runtime runtime_{1, 1};
    Dispatcher dispatcher_{bindings_, runtime_};
};

}  // namespace tolvarium::bench
