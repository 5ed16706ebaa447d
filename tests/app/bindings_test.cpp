/*
 * Attaches ordinary typed functions to command rows and runs them with decoded arguments. Binding
 * compares a function's parameters with the row and answers false when they do not fit; a bound
 * body turns its result into compact JSON text or passes on an error string. The fixture supplies
 * the window, the vault and an empty set of bindings, and its call helper decodes first and then
 * runs the body. The vault keeps its state between calls within a test, so the order of the calls
 * matters.
 */
#include "app/dispatch/bindings.hpp"

#include <gtest/gtest.h>

#include "platform/headless/headless_app.hpp"

namespace tolvarium {

// An object argument read by its own type, the way an area binds its record types.
struct Opts {
    std::uint64_t length = 0;
    bool digits = false;
};

// Lets a body take Opts directly. The type constant ties it to rows that declare a
// GeneratorOptions argument, and read turns the decoded record into the struct.
template <>
struct ArgReader<Opts> {
    static constexpr ArgType type = ArgType::GeneratorOptions;
    static std::expected<Opts, std::string> read(const nlohmann::ordered_json& record) {
        // Only the bare reason is returned, since the binding puts the argument and command in
        // front of it. A length of 1000 still passes and 5000 does not. The record is const, so
        // operator[] needs both keys to exist; decoding has already refused records that lack
        // them.
        if (record["length"].get<std::uint64_t>() > 1000) return std::unexpected(std::string("longitud excesiva"));
        return Opts{record["length"].get<std::uint64_t>(), record["digits"].get<bool>()};
    }
};

namespace {

using nlohmann::json;

struct Item {
    std::int64_t id;
    std::string name;
};

// Written as ordered_json so that id comes before name in the answer. A vector of items becomes an
// array of these objects.
nlohmann::ordered_json to_json(const Item& item) { return {{"id", item.id}, {"name", item.name}}; }

// The three optionals stand for the row's arguments, in row order. The trailing SharedVault& is a
// handle filled from the call context and has no key in the payload.
std::expected<std::vector<Item>, VaultError> list_items(std::optional<std::string> category, std::optional<std::string> search,
                                                         std::optional<bool> /*columns*/, SharedVault& state) {
    if (state.lock()->is_locked()) return std::unexpected(VaultError::locked());
    return std::vector<Item>{{1, category.value_or("*")}, {2, search.value_or("")}};
}

bool is_locked(SharedVault& state) { return state.lock()->is_locked(); }
void lock_it(SharedVault& state) { state.lock()->clear_key(); }
// Shows two other accepted forms: text taken as a view, and the vault as a shared pointer instead
// of a reference. An empty optional is answered as null.
std::optional<std::string> maybe_setting(std::string_view key, std::shared_ptr<SharedVault>) {
    if (key == "none") return std::nullopt;
    return std::string(key);
}
// Plain types are enough although all three arguments are optional, because the decoder fills
// their defaults and no slot can arrive empty.
std::string passphrase(std::uint64_t words, std::string separator, std::string lang) {
    return std::to_string(words) + separator + lang;
}
std::string make_password(Opts opts) { return std::string(opts.length, opts.digits ? '1' : 'a'); }
std::expected<void, std::string> protect(bool enabled, SharedVault&, Window& window) { return window.set_content_protection(enabled); }
// The row for get_password supplies a single argument, so the second number has no source.
std::int64_t wrong_arity(std::int64_t a, std::int64_t b, SharedVault&) { return a + b; }
std::string wrong_type(std::string id, SharedVault&) { return id; }
// The text argument fits password_strength, but that row does not offer the vault, and an
// unoffered handle is enough for a refusal.
std::string takes_vault_it_lacks(std::string password, SharedVault&) { return password; }

class BindingsTest : public ::testing::Test {
protected:
    BindingsTest() : app(AppConfig{}) {
        app.states().manage(shared);
        WindowOptions main;
        main.label = "main";
        window = *app.create_window(main);
    }

    // A decoding error is returned as it stands and the body is not run. The name has to be bound
    // beforehand, since the body that is found gets dereferenced at once.
    CommandOutcome call(const char* name, json payload) {
        const CommandSpec& command_spec = *find_command(name);
        auto decoded = decode_arguments(command_spec, payload);
        if (!decoded) return std::unexpected(decoded.error());
        CallContext context{app, window, shared, nullptr};
        return (*bindings.body_for(name))(command_spec, *decoded, context);
    }

    HeadlessApp app;
    std::shared_ptr<Window> window;
    std::shared_ptr<SharedVault> shared = std::make_shared<SharedVault>(Vault(Connection()));
    CommandBindings bindings;
};

TEST_F(BindingsTest, TypedBodiesGetTheirArgumentsAndAnswerCompactJson) {
    ASSERT_TRUE(bindings.bind("get_entries", &list_items));
    ASSERT_TRUE(bindings.bind("vault_is_locked", &is_locked));
    ASSERT_TRUE(bindings.bind("vault_lock", &lock_it));
    ASSERT_TRUE(bindings.bind("vault_get_setting", &maybe_setting));
    ASSERT_TRUE(bindings.bind("generate_passphrase", &passphrase));
    ASSERT_TRUE(bindings.bind("generate_password", &make_password));
    ASSERT_TRUE(bindings.bind("set_content_protection", &protect));

    // A new vault starts locked, so the body's own error comes through before a key is installed.
    EXPECT_EQ(call("get_entries", json::object()), std::unexpected(std::string("El vault está bloqueado")));
    shared->lock()->install_key(SecretKey());
    // category is absent and falls back to "*", while the quote inside search comes out escaped,
    // as JSON text requires.
    EXPECT_EQ(call("get_entries", json{{"search", "g\"x"}}), R"([{"id":1,"name":"*"},{"id":2,"name":"g\"x"}])");
    EXPECT_EQ(call("vault_is_locked", json::object()), "false");
    // A void body answers null. Its effect stays in the shared vault, which is why the next call
    // reports true.
    EXPECT_EQ(call("vault_lock", json::object()), "null");
    EXPECT_EQ(call("vault_is_locked", json::object()), "true");
    EXPECT_EQ(call("vault_get_setting", json{{"key", "none"}}), "null");
    EXPECT_EQ(call("vault_get_setting", json{{"key", "ui_locale"}}), "\"ui_locale\"");
    EXPECT_EQ(call("generate_passphrase", json::object()), "\"4-es\"");
    // The inner braces build a JSON array, read by position: length 8 and digits true give eight
    // times the character 1.
    EXPECT_EQ(call("generate_password", json{{"opts", {8, false, false, true, false}}}), "\"11111111\"");
    // The record decodes without trouble; it is the reader for Opts that refuses 5000. Its message
    // still gets the same prefix as a decoding error.
    EXPECT_EQ(call("generate_password", json{{"opts", {5000, false, false, true, false}}}),
              std::unexpected(std::string("invalid args `opts` for command `generate_password`: longitud excesiva")));
    EXPECT_EQ(call("set_content_protection", json{{"enabled", true}}), "null");
    EXPECT_TRUE(app.headless_window("main")->content_protected());
}

TEST_F(BindingsTest, RefusesBodiesThatDoNotFitTheirRow) {
    EXPECT_FALSE(bindings.bind("get_password", &wrong_arity));
    EXPECT_FALSE(bindings.bind("get_password", &wrong_type));
    EXPECT_FALSE(bindings.bind("password_strength", &takes_vault_it_lacks));
    EXPECT_FALSE(bindings.bind("no_such_command", &is_locked));
    EXPECT_TRUE(bindings.bind("vault_is_locked", &is_locked));
    // The signature fits, but the row is already taken and a second body is refused. The final
    // size of 1 shows that none of the refused attempts left an entry behind.
    EXPECT_FALSE(bindings.bind("vault_is_locked", &is_locked));
    EXPECT_EQ(bindings.size(), 1u);
}

}  // namespace
}  // namespace tolvarium
