#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sys/stat.h>

#include "cloud/oauth/oauth_shared.hpp"
#include "app/shell/tray_menu.hpp"
#include "platform/app_handle.hpp"
#include "shell_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/settings.hpp"

namespace tolvarium::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_setting_to(const fs::path& file, const std::string& key, const std::string& value) {
    auto conn = open_database(file.string());
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(write_setting(*conn, key, value).has_value());
}

class SetupAppTest : public ShellTest {};

TEST_F(SetupAppTest, FirstStartPreparesEverythingInOrder) {
    ASSERT_TRUE(start().has_value());

    struct stat info{};
    ASSERT_EQ(::stat(data_dir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(files_in(data_dir()), std::vector<std::string>{"vault.db"});

    auto vault = app->states().try_get<SharedVault>();
    ASSERT_NE(vault, nullptr);
    {
        auto held = vault->lock();
        EXPECT_TRUE(held->is_locked());
        EXPECT_FALSE(held->session().has_value());
        EXPECT_EQ(held->sync_status(), SyncStatus{});
        EXPECT_EQ(held->failed_attempts(), 0u);
        EXPECT_EQ(held->get_setting("schema_version"), "2");
    }
    auto oauth = app->states().try_get<OAuthShared>();
    ASSERT_NE(oauth, nullptr);
    EXPECT_FALSE(oauth->received.load());
    EXPECT_FALSE(oauth->code.value.has_value());
    EXPECT_EQ(app_handle(), app.get());

    // The story as the backend recorded it: the main window exists before set-up; app_start is
    // reported once, before the shortcut; the tray comes before the main window's icon and its
    // close handler.
    std::vector<std::string> story;
    for (const std::string& name : call_names()) {
        if (name == "window.create" || name == "app.setup" || name == "telemetry" || name == "shortcut.unregister_all" ||
            name == "shortcut.register" || name == "tray.create" || name == "window.set_icon" || name == "window.on_event") {
            story.push_back(name);
        }
    }
    EXPECT_EQ(story, (std::vector<std::string>{"window.create", "app.setup", "telemetry", "shortcut.unregister_all",
                                               "shortcut.register", "tray.create", "window.set_icon", "window.on_event"}));
    EXPECT_EQ(app->recorder().calls_named("telemetry")[0]["name"], "app_start");
    EXPECT_EQ(app->recorder().calls_named("shortcut.register")[0]["accelerator"], "Control+Shift+Space");

    auto tray = app->tray();
    ASSERT_TRUE(tray.has_value());
    EXPECT_EQ(tray->tooltip, "Tolvarium");
    EXPECT_FALSE(tray->menu_on_left_click);
    EXPECT_EQ(tray->icon, *generated_context().default_window_icon);
    EXPECT_EQ(tray->menu, tray_menu_entries());
    EXPECT_EQ(window("main")->icon(), generated_context().default_window_icon);
}

TEST_F(SetupAppTest, OpensTheAccountFileOnlyForAPlainAccountId) {
    struct Case {
        std::string stored;
        std::vector<std::string> files;  // afterwards
        bool account_opened;
    };
    const Case cases[] = {
        {"4f1c-AB-9", {"vault-4f1c-AB-9.db", "vault.db"}, true},
        {"", {"vault.db"}, false},
        {"../evil", {"vault.db"}, false},
        {"a/b", {"vault.db"}, false},
        {"under_score", {"vault.db"}, false},
        {"dot.dot", {"vault.db"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        write_setting_to(data_dir() / "vault.db", "cloud_user_id", c.stored);
        if (app) {
            app->stop();
            release_app_handle(*app);
        }
        ASSERT_TRUE(start().has_value());
        EXPECT_EQ(files_in(data_dir()), c.files);
        auto vault = app->states().try_get<SharedVault>();
        auto held = vault->lock();
        // The account file is a fresh vault: it holds no cloud_user_id of its own.
        EXPECT_EQ(held->get_setting("cloud_user_id").has_value(), !c.account_opened);
    }
}

TEST_F(SetupAppTest, ADamagedDefaultFileEndsStartUpEvenWithAReadableAccountFile) {
    fs::create_directories(data_dir());
    write_setting_to(data_dir() / "vault-abc.db", "x", "y");
    {
        std::ofstream damaged(data_dir() / "vault.db", std::ios::binary | std::ios::trunc);
        damaged << std::string(4096, 'x');
    }
    auto started = start();
    ASSERT_FALSE(started.has_value());
    EXPECT_TRUE(started.error().starts_with("No se pudo abrir la base de datos: ")) << started.error();
    EXPECT_EQ(app->states().try_get<SharedVault>(), nullptr);
    EXPECT_FALSE(app->tray().has_value());
}

TEST_F(SetupAppTest, WithoutADataFolderOrWithAnUncreatableOneStartUpEnds) {
    {
        ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv no_home("HOME", std::nullopt);
        auto started = start();
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), "unknown path");
    }
    app->stop();
    std::ofstream(tmp.path() / "plain-file") << "x";
    ScopedEnv blocked("XDG_DATA_HOME", (tmp.path() / "plain-file").string());
    auto started = start();
    ASSERT_FALSE(started.has_value());
    EXPECT_NE(started.error().find("plain-file"), std::string::npos) << started.error();
}

TEST_F(SetupAppTest, AShortcutThatCannotBeRegisteredDoesNotEndStartUp) {
    app = nullptr;
    auto config = generated_context();
    app = std::make_unique<HeadlessApp>(config);
    app->recorder().fail("shortcut.register", "HotKey already registered");
    AppBuilder builder;
    builder.setup([this](App& a) { return setup_app(a, dependencies()); });
    ASSERT_TRUE(app->start(builder).has_value());
    EXPECT_TRUE(app->headless_shortcuts().registered().empty());
    EXPECT_TRUE(app->tray().has_value());
    EXPECT_EQ(window("main")->handler_count(), 1u);
}

TEST_F(SetupAppTest, ATrayThatCannotBeCreatedEndsStartUpWithItsError) {
    app = std::make_unique<HeadlessApp>(generated_context());
    app->recorder().fail("tray.create", "no notification area");
    AppBuilder builder;
    builder.setup([this](App& a) { return setup_app(a, dependencies()); });
    auto started = app->start(builder);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "no notification area");
    EXPECT_EQ(window("main")->handler_count(), 0u);
}

TEST_F(SetupAppTest, WithoutADefaultIconMainKeepsItsIconAndStillHidesOnClose) {
    auto config = generated_context();
    config.default_window_icon.reset();
    config.windows[0].icon = Icon{"own.png"};
    app = std::make_unique<HeadlessApp>(config);
    AppBuilder builder;
    builder.setup([this](App& a) { return setup_app(a, dependencies()); });
    ASSERT_TRUE(app->start(builder).has_value());
    EXPECT_TRUE(app->recorder().calls_named("window.set_icon").empty());
    EXPECT_EQ(window("main")->icon(), Icon{"own.png"});
    ASSERT_TRUE(app->request_close("main").has_value());
    ASSERT_NE(window("main"), nullptr);
    EXPECT_FALSE(window("main")->visible());
}

TEST_F(SetupAppTest, StartsTheBoundBackgroundWorkWithTheVaultAndTheApplication) {
    std::promise<std::shared_ptr<SharedVault>> server_vault;
    std::promise<void> sync_ran, refresh_ran, backup_ran;
    std::atomic<int> sync_count{0};
    hooks.browser_ext_server = [&](std::shared_ptr<SharedVault> vault) { server_vault.set_value(vault); };
    hooks.sync_pass = [&](App&) {
        if (sync_count++ == 0) sync_ran.set_value();
    };
    std::atomic<bool> refresh_once{false}, backup_once{false};
    hooks.session_refresh_pass = [&](App&) {
        if (!refresh_once.exchange(true)) refresh_ran.set_value();
    };
    hooks.auto_backup_check = [&](App&) {
        if (!backup_once.exchange(true)) backup_ran.set_value();
    };
    periods = {std::chrono::milliseconds(1), std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    ASSERT_TRUE(start().has_value());
    EXPECT_EQ(server_vault.get_future().get(), app->states().try_get<SharedVault>());
    sync_ran.get_future().wait();
    refresh_ran.get_future().wait();
    backup_ran.get_future().wait();
    while (sync_count.load() < 3) std::this_thread::yield();  // it repeats
    runtime.stop();  // before the counters above go away
}

}  // namespace
}  // namespace tolvarium::testing
