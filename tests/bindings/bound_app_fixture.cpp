#include "bound_app_fixture.hpp"

#include <future>
#include <mutex>
#include <stdexcept>

#include "helpers/vault_fixture.hpp"
#include "platform/command_thread.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::testing {
namespace {

std::shared_ptr<SharedVault> open_shared_vault(const std::string& path) {
    auto conn = open_database(path);
    if (!conn) throw std::runtime_error("cannot open test vault: " + conn.error().message);
    return std::make_shared<SharedVault>(Vault(std::move(*conn)));
}

}  // namespace

BoundAppTest::BoundAppTest() : shared(open_shared_vault(tmp.file("vault.db"))), app(AppConfig{}) {
    WindowOptions main;
    main.label = "main";
    main_window = *app.create_window(main);
    app.states().manage(shared);
    bind_all_commands(bindings);
}

BoundAppTest::~BoundAppTest() { runtime.stop(); }

Reply BoundAppTest::call(const std::string& command, const nlohmann::json& args) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    IpcRequest request;
    request.command = command;
    request.payload = args;
    request.window = main_window;
    request.reply = IpcReply([promise](bool ok, std::string text) {
        promise->set_value({ok, nlohmann::json::parse(text)});
    });
    handle_or_refuse([this](IpcRequest& r) { return dispatcher.invoke_handler(app, r); }, std::move(request));
    return future.get();
}

void BoundAppTest::unlock_with_test_key() {
    auto vault = shared->lock();
    vault->install_key(test_key());
}

std::int64_t BoundAppTest::seed_login(const std::string& title, const std::string& password, const std::string& url) {
    EntryInput input;
    input.title = title;
    input.username = "ana";
    input.password = password;
    input.url = url;
    input.category = "General";
    auto vault = shared->lock();
    auto id = vault->add_entry(input);
    if (!id) throw std::runtime_error("cannot seed entry: " + id.error().text());
    return *id;
}

}  // namespace tolvarium::testing
