#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "helpers/temp_dir.hpp"
#include "vault/database_file.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/quick_access.hpp"
#include "app/shell/shell_commands.hpp"
#include "shell_fixture.hpp"

namespace tolvarium::testing {
namespace {

class ShellServicesTest : public ShellTest {
protected:
    void SetUp() override { ASSERT_TRUE(start().has_value()); }

    // The window calls recorded since `from`, as "call label" texts.
    std::vector<std::string> window_calls_since(std::size_t from) {
        std::vector<std::string> out;
        auto calls = app->recorder().calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            std::string name = calls[i]["call"];
            if (name.starts_with("window.") || name == "app.emit") {
                out.push_back(name + " " + (calls[i].contains("label") ? calls[i]["label"].get<std::string>()
                                                                        : calls[i]["event"].get<std::string>()));
            }
        }
        return out;
    }
    std::size_t mark() { return app->recorder().calls().size(); }
};

TEST_F(ShellServicesTest, ClosingMainHidesItAndOnlyAReleasedLeftClickBringsItBack) {
    ASSERT_TRUE(app->request_close("main").has_value());
    ASSERT_NE(window("main"), nullptr);
    EXPECT_FALSE(window("main")->visible());
    EXPECT_TRUE(app->tray().has_value());
    EXPECT_EQ(app->headless_shortcuts().registered().size(), 1u);

    const TrayIconEvent ignored[] = {
        {TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up},
        {TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down},
        {TrayIconEventKind::DoubleClick, MouseButton::Left, ButtonState::Up},
        {TrayIconEventKind::Enter, MouseButton::Left, ButtonState::Up},
        {TrayIconEventKind::Move, MouseButton::Left, ButtonState::Up},
    };
    for (const auto& event : ignored) ASSERT_TRUE(app->click_tray(event).has_value());
    EXPECT_FALSE(window("main")->visible());

    window("main")->minimize();
    std::size_t from = mark();
    ASSERT_TRUE(app->click_tray({TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up}).has_value());
    EXPECT_TRUE(window("main")->visible());
    EXPECT_TRUE(window("main")->focused());
    EXPECT_TRUE(window("main")->minimized());  // the tray does not restore; a second launch does
    EXPECT_EQ(window_calls_since(from), (std::vector<std::string>{"window.show main", "window.set_focus main"}));
}

TEST_F(ShellServicesTest, TrayMenuItemsDoWhatTheySay) {
    ASSERT_TRUE(app->request_close("main").has_value());
    auto events = app->events().subscribe();

    std::size_t from = mark();
    ASSERT_TRUE(app->choose_menu_item("lock").has_value());
    auto sent = events->next(std::chrono::seconds(5));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->name, "tray-lock");
    EXPECT_TRUE(sent->payload.is_null());
    EXPECT_FALSE(events->next(std::chrono::milliseconds(0)).has_value());  // exactly one
    // The event goes out from the runtime once the vault is locked, so it may come before or
    // after the window is shown; showing and then focusing is the order that matters.
    auto calls = window_calls_since(from);
    EXPECT_EQ(std::erase(calls, "app.emit tray-lock"), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"window.show main", "window.set_focus main"}));

    ASSERT_TRUE(app->request_close("main").has_value());
    ASSERT_TRUE(app->choose_menu_item("show").has_value());
    EXPECT_TRUE(window("main")->visible());

    from = mark();
    ASSERT_TRUE(app->choose_menu_item("Show").has_value());
    ASSERT_TRUE(app->choose_menu_item("").has_value());
    EXPECT_TRUE(window_calls_since(from).empty());

    ASSERT_TRUE(app->choose_menu_item("quit").has_value());
    app->stop();
    EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(ShellServicesTest, AClearStillDueIsDoneWhenTheProgramQuits) {
    // Scheduled and then done by the page: nothing is left to do at quit.
    ASSERT_TRUE(app->clipboard().write_text("first secret").has_value());
    commands::clear_clipboard(true, *app);
    EXPECT_EQ(app->headless_clipboard().content(), "first secret");  // the page's timer runs it
    commands::clear_clipboard(std::nullopt, *app);
    ASSERT_TRUE(app->clipboard().write_text("copied by hand").has_value());
    commands::clear_pending_clipboard(*app);
    EXPECT_EQ(app->headless_clipboard().content(), "copied by hand");

    // Scheduled and the program quits before the page's timer: the quit clears it.
    ASSERT_TRUE(app->clipboard().write_text("second secret").has_value());
    commands::clear_clipboard(true, *app);
    ASSERT_TRUE(app->choose_menu_item("quit").has_value());
    app->stop();
    EXPECT_EQ(app->headless_clipboard().content(), "");
}

TEST_F(ShellServicesTest, TrayLockLocksTheVaultBeforeThePageHearsOfIt) {
    auto vault = app->states().try_get<SharedVault>();
    ASSERT_NE(vault, nullptr);
    ASSERT_TRUE(commands::vault_setup("contraseña maestra", *vault).has_value());
    ASSERT_FALSE(commands::vault_is_locked(*vault));
    auto events = app->events().subscribe();

    // No page answers the event here, as a hung or reloading one would not.
    ASSERT_TRUE(app->choose_menu_item("lock").has_value());
    auto sent = events->next(std::chrono::seconds(5));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->name, "tray-lock");
    EXPECT_TRUE(commands::vault_is_locked(*vault));
}

// Replies a page was handed but has not fetched may hold secrets in clear: every lock drops them,
// however it comes (the page's lock, the tray's, a sign-out's reopening).
TEST_F(ShellServicesTest, LockingTheVaultDropsWhatThePagesHaveNotFetched) {
    auto vault = app->states().try_get<SharedVault>();
    ASSERT_NE(vault, nullptr);
    ASSERT_TRUE(commands::vault_setup("contraseña maestra", *vault).has_value());
    EXPECT_TRUE(app->recorder().calls_named("app.forget_page_replies").empty());
    commands::vault_lock(*vault);
    EXPECT_EQ(app->recorder().calls_named("app.forget_page_replies").size(), 1u);
    commands::vault_lock(*vault);
    EXPECT_EQ(app->recorder().calls_named("app.forget_page_replies").size(), 1u) << "an already locked vault has nothing shown";

    ASSERT_EQ(commands::vault_unlock("contraseña maestra", *vault), CommandResult<bool>(true));
    ASSERT_TRUE(app->choose_menu_item("lock").has_value());
    for (int i = 0; i < 500 && app->recorder().calls_named("app.forget_page_replies").size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(app->recorder().calls_named("app.forget_page_replies").size(), 2u);
}

TEST_F(ShellServicesTest, LockWithoutAMainWindowStillLocksTheVault) {
    // Destroy main by a close that nothing prevents: a window without handlers.
    auto config = generated_context();
    app->stop();
    release_app_handle(*app);
    app = std::make_unique<HeadlessApp>(AppConfig{config.product_name, config.version, config.identifier, {}, config.default_window_icon});
    AppBuilder builder;
    builder.setup([this](App& a) { return setup_app(a, dependencies()); });
    ASSERT_TRUE(app->start(builder).has_value());
    auto vault = app->states().try_get<SharedVault>();
    ASSERT_NE(vault, nullptr);
    ASSERT_TRUE(commands::vault_setup("contraseña maestra", *vault).has_value());
    std::size_t from = mark();
    ASSERT_TRUE(app->choose_menu_item("lock").has_value());
    // The lock step runs on the runtime; give it a moment.
    for (int i = 0; i < 500 && !commands::vault_is_locked(*vault); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(commands::vault_is_locked(*vault));
    EXPECT_TRUE(window_calls_since(from).empty());
}

TEST_F(ShellServicesTest, TheShortcutTogglesTheQuickAccessWindowOncePerPress) {
    ASSERT_EQ(window("quickaccess"), nullptr);
    ASSERT_TRUE(app->press_shortcut("Ctrl+Shift+Space", ShortcutState::Pressed).has_value());
    auto quick = window("quickaccess");
    ASSERT_NE(quick, nullptr);
    const WindowOptions& made = quick->options();
    EXPECT_EQ(made.page, "index.html");
    EXPECT_EQ(made.title, "Tolvarium");
    EXPECT_EQ(made.inner_size, (LogicalSize{480, 580}));
    EXPECT_EQ(made.min_inner_size, (LogicalSize{480, 580}));
    EXPECT_EQ(made.max_inner_size, (LogicalSize{480, 580}));
    EXPECT_FALSE(made.resizable);
    EXPECT_FALSE(made.decorations);
    EXPECT_TRUE(made.always_on_top);
    EXPECT_TRUE(made.skip_taskbar);
    EXPECT_TRUE(made.centered);
    EXPECT_EQ(made.icon, generated_context().default_window_icon);
    EXPECT_TRUE(quick->visible());
    EXPECT_EQ(quick->handler_count(), 0u);  // closing it really closes it

    ASSERT_TRUE(app->press_shortcut("Ctrl+Shift+Space", ShortcutState::Released).has_value());
    EXPECT_TRUE(quick->visible());
    ASSERT_TRUE(app->press_shortcut("Ctrl+Shift+Space", ShortcutState::Pressed).has_value());
    EXPECT_FALSE(quick->visible());
    ASSERT_TRUE(app->press_shortcut("Ctrl+Shift+Space", ShortcutState::Pressed).has_value());
    EXPECT_EQ(window("quickaccess"), quick);
    EXPECT_TRUE(quick->visible());
    EXPECT_TRUE(quick->focused());

    // Closed by the system, it is made again on the next toggle.
    ASSERT_TRUE(app->request_close("quickaccess").has_value());
    EXPECT_EQ(window("quickaccess"), nullptr);
    ASSERT_TRUE(app->choose_menu_item("quick").has_value());
    ASSERT_NE(window("quickaccess"), nullptr);
    EXPECT_NE(window("quickaccess"), quick);
    EXPECT_EQ(window("quickaccess")->options().inner_size, (LogicalSize{480, 580}));
}

TEST_F(ShellServicesTest, AFailingVisibilityQueryCountsAsHiddenAndAFailedCreationIsRetried) {
    ASSERT_TRUE(app->run_on_ui_thread([&] { toggle_quick_access_window(*app); }).has_value());
    app->recorder().fail("window.is_visible", "gone");
    ASSERT_TRUE(app->run_on_ui_thread([&] { toggle_quick_access_window(*app); }).has_value());
    EXPECT_TRUE(window("quickaccess")->visible());
    EXPECT_TRUE(window("quickaccess")->focused());

    app->recorder().clear_failure("window.is_visible");
    ASSERT_TRUE(app->request_close("quickaccess").has_value());
    app->recorder().fail("window.create", "no display");
    ASSERT_TRUE(app->choose_menu_item("quick").has_value());
    EXPECT_EQ(window("quickaccess"), nullptr);
    app->recorder().clear_failure("window.create");
    ASSERT_TRUE(app->choose_menu_item("quick").has_value());
    EXPECT_NE(window("quickaccess"), nullptr);
}

TEST_F(ShellServicesTest, ReplacingTheShortcut) {
    struct Case {
        const char* given;
        const char* registered;  // nullptr: refused, no shortcut left
        const char* error;
    };
    const Case cases[] = {
        {"Ctrl+Alt+K", "Control+Alt+K", nullptr},
        {"CommandOrControl+Shift+Q", "Control+Shift+Q", nullptr},
        {"Ctrl++K", nullptr, "Found empty token while parsing hotkey: CommandOrControl++K"},
        {"Ctrl+Wat", nullptr, "Unknown key name `Wat` in hotkey: CommandOrControl+Wat"},
        {"Ctrl+Shift+Space", "Control+Shift+Space", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto outcome = commands::set_quickaccess_shortcut(c.given, *app);  // from a thread other than the UI's
        auto registered = app->headless_shortcuts().registered();
        if (c.registered != nullptr) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error();
            ASSERT_EQ(registered.size(), 1u);
            EXPECT_EQ(registered[0].text(), c.registered);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), c.error);
            EXPECT_TRUE(registered.empty());
        }
    }
    ASSERT_TRUE(commands::set_quickaccess_shortcut("Ctrl+Alt+K", *app).has_value());
    EXPECT_FALSE(app->press_shortcut("Ctrl+Shift+Space", ShortcutState::Pressed).has_value());
    ASSERT_TRUE(app->press_shortcut("Ctrl+Alt+K", ShortcutState::Pressed).has_value());
    EXPECT_NE(window("quickaccess"), nullptr);

    app->recorder().fail("shortcut.register", "HotKey already registered");
    EXPECT_EQ(commands::set_quickaccess_shortcut("Ctrl+Alt+J", *app).error(), "HotKey already registered");
    app->stop();
    EXPECT_EQ(commands::set_quickaccess_shortcut("Ctrl+Alt+J", *app).error(), "receiving on a closed channel");
}

TEST_F(ShellServicesTest, ASecondLaunchShowsFocusesAndRestoresMain) {
    ASSERT_TRUE(app->request_close("main").has_value());
    window("main")->minimize();
    std::size_t from = mark();
    ASSERT_TRUE(app->launch_second_instance({"tolvarium", "--x"}, "/tmp").has_value());
    EXPECT_EQ(window_calls_since(from),
              (std::vector<std::string>{"window.show main", "window.set_focus main", "window.unminimize main"}));
    EXPECT_TRUE(window("main")->visible());
    EXPECT_FALSE(window("main")->minimized());
    EXPECT_EQ(app->recorder().calls_named("tray.create").size(), 1u);

    // A failing step does not stop the next.
    app->recorder().fail("window.show", "denied");
    from = mark();
    ASSERT_TRUE(app->launch_second_instance({}, "/").has_value());
    EXPECT_EQ(window_calls_since(from).size(), 3u);
}

TEST_F(ShellServicesTest, WindowCommands) {
    TempDir data;
    auto conn = open_database((data.path() / "vault.db").string());
    ASSERT_TRUE(conn.has_value());
    SharedVault state{Vault(std::move(*conn))};
    const auto access_log = [&state] { return *state.lock()->list_access_log(10); };

    ASSERT_TRUE(commands::set_content_protection(true, state, *window("main")).has_value());
    EXPECT_TRUE(window("main")->content_protected());
    ASSERT_TRUE(commands::set_content_protection(false, state, *window("main")).has_value());
    EXPECT_FALSE(window("main")->content_protected());
    EXPECT_TRUE(access_log().empty());
    // A refusal is told to the caller and kept in the access log, once per refusal.
    app->recorder().fail("window.set_content_protection", "not supported");
    EXPECT_EQ(commands::set_content_protection(true, state, *window("main")).error(), "not supported");
    const auto logged = access_log();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].event_type, "content_protection_refused");
    EXPECT_EQ(logged[0].detail, "not supported");
    EXPECT_FALSE(commands::set_content_protection(false, state, *window("main")).has_value());
    EXPECT_EQ(access_log().size(), 1u);  // turning it off is no refusal of protection

    ASSERT_TRUE(app->clipboard().write_text("s3cret").has_value());
    commands::clear_clipboard(std::nullopt, *app);
    EXPECT_EQ(app->headless_clipboard().content(), "");  // an empty text, not nothing
    app->recorder().fail("clipboard.write_text", "busy");
    commands::clear_clipboard(std::nullopt, *app);  // still no failure

    {
        ScopedEnv flatpak("FLATPAK_ID", std::nullopt);
        ScopedEnv snap("SNAP", std::nullopt);
        if (!std::filesystem::exists("/.flatpak-info")) {
            EXPECT_FALSE(commands::is_msix_package());
        }
    }
    ScopedEnv flatpak("FLATPAK_ID", "com.tolvarium.desktop");
    EXPECT_TRUE(commands::is_msix_package());
}

}  // namespace
}  // namespace tolvarium::testing
