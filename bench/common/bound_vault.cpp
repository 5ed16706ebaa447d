/*
 * Opens its own connection to the large vault's database file, unlocks it with the same key and
 * registers it with a headless app, then sends commands through the dispatcher on behalf of a
 * window. A call turns the callback-style reply into a returned string or an exception.
 */
#include "common/bound_vault.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/bindings/area_bindings.hpp"
#include "platform/command_thread.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::bench {

BoundVault::BoundVault(LargeVault& large) : app_(AppConfig{}) {
    auto conn = open_database((large.folder() / "vault.db").string());
    if (!conn) throw std::runtime_error(conn.error().text());
    auto shared = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    shared->lock()->install_key(large.key());
    app_.states().manage(shared);
    WindowOptions main;
    main.label = "main";
    window_ = *app_.create_window(main);
    bind_all_commands(bindings_);
}

BoundVault::~BoundVault() { runtime_.stop(); }

std::string BoundVault::call(const std::string& command) { return call(command, nlohmann::json::object()); }

std::string BoundVault::call(const std::string& command, const nlohmann::json& args) {
    std::string answer;
    bool ok = false;
    IpcRequest request;
    request.command = command;
    request.payload = args;
    request.window = window_;
    // The reply writes into this call's locals, so it has to run before the function returns; if
    // none came, ok stays false and the throw below fires.
    request.reply = IpcReply([&](bool success, std::string text) {
        ok = success;
        answer = std::move(text);
    });
    handle_or_refuse([this](IpcRequest& r) { return dispatcher_.invoke_handler(app_, r); }, std::move(request));
    if (!ok) throw std::runtime_error(fmt::format("{} refused: {}", command, answer));
    return answer;
}

}  // namespace tolvarium::bench
