/*
 * Sends requests through the dispatcher on a headless app and checks the reply along with what the
 * body received. Most tests bind a recording body to every row and walk the whole command table,
 * deriving good and bad payloads from each argument's type. The checks run in a fixed order: an
 * unknown or unbound name is refused first, argument errors come before a missing state or an
 * unsuitable window, and the body runs last. Task bodies run on another thread, so the recorded
 * calls sit behind a mutex, and send waits for the reply before the test goes on.
 */
#include "app/dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <future>
#include <latch>
#include <thread>

#include "platform/command_thread.hpp"
#include "platform/headless/headless_app.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

// One acceptable value per type. Text values contain their key, so two text arguments that were
// swapped would be noticed. Bytes include 0 and 255, the two ends of the range. The entry leaves
// out its four fields with defaults, which a comparison then has to add.
json valid_value(const ArgSpec& arg) {
    switch (arg.type) {
        case ArgType::Text: return "v-" + std::string(arg.key);
        case ArgType::I64: return -7;
        case ArgType::U64:
        case ArgType::Usize: return 9;
        case ArgType::I32: return -3;
        case ArgType::U32: return 11;
        case ArgType::Bool: return true;
        case ArgType::Bytes: return json::array({0, 1, 255});
        case ArgType::EntryInput:
            return {{"title", "t"}, {"username", "u"}, {"password", "p"}, {"url", "w"}, {"notes", "n"}, {"category", "c"}};
        case ArgType::TeamEntryInput:
            return {{"title", "t"}, {"username", "u"}, {"password", "p"}, {"url", "w"}, {"notes", "n"}, {"totp_secret", ""}};
        case ArgType::GeneratorOptions:
            return {{"length", 16}, {"upper", true}, {"lower", true}, {"digits", false}, {"symbols", true}};
    }
    return nullptr;
}

// A value of the wrong kind for `arg`, and the reader's message for it.
std::pair<json, std::string> wrong_value(const ArgSpec& arg) {
    // The value is chosen to hit different refusals: -1 is an integer outside an unsigned range,
    // 1.5 and "5" are of the wrong kind, and an empty array is a record with too few elements.
    switch (arg.type) {
        case ArgType::Text: return {5, "invalid type: integer `5`, expected a string"};
        case ArgType::I64: return {"5", "invalid type: string \"5\", expected i64"};
        case ArgType::U64: return {-1, "invalid value: integer `-1`, expected u64"};
        case ArgType::Usize: return {-1, "invalid value: integer `-1`, expected usize"};
        case ArgType::I32: return {1.5, "invalid type: floating point `1.5`, expected i32"};
        case ArgType::U32: return {true, "invalid type: boolean `true`, expected u32"};
        case ArgType::Bool: return {"true", "invalid type: string \"true\", expected a boolean"};
        case ArgType::Bytes: return {json::object(), "invalid type: map, expected a sequence"};
        case ArgType::EntryInput: return {5, "invalid type: integer `5`, expected struct EntryInput"};
        case ArgType::TeamEntryInput: return {json::array(), "invalid length 0, expected struct TeamEntryInput with 6 elements"};
        case ArgType::GeneratorOptions: return {"x", "invalid type: string \"x\", expected struct GeneratorOptions"};
    }
    return {nullptr, ""};
}

// Includes the optional arguments too, so a test can take away or spoil exactly one key and know
// that the rest is valid.
json valid_payload(const CommandSpec& command_spec) {
    json payload = json::object();
    for (const ArgSpec& arg : command_spec.args()) payload[std::string(arg.key)] = valid_value(arg);
    return payload;
}

// The decoded values as JSON, for comparison: none is null, records are objects.
json as_json(const ArgValue& value) {
    // An empty slot becomes null, which valid values never are. A record is dumped and parsed
    // again into plain json, so comparing it ignores field order; the order itself is not under
    // test here.
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
            else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) return json::parse(v.dump());
            else return json(v);
        },
        value);
}

// What a recording body saw. The thread id tells later whether the body ran on the sender's
// thread, and the flags only say whether each handle was supplied.
struct Call {
    std::string command;
    json args;
    std::thread::id thread;
    bool had_vault = false, had_oauth = false, had_window = false;
};

// The text is JSON, so an answer or error that is a string still carries its quotes and escapes.
struct Reply {
    bool ok = false;
    std::string text;
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : app(AppConfig{"Tolvarium", "1.0.6", "id", {}, std::nullopt}) {
        WindowOptions main;
        main.label = "main";
        main_window = *app.create_window(main);
    }

    // Binds every row to a body that records what it received and answers `ok-<name>`.
    void bind_recorders() {
        for (const CommandSpec& command_spec : command_table()) {
            // The call is stored before the body returns, and the reply is sent only after that.
            // Once send has its reply, the record is therefore already in the list.
            bindings.bind_raw(command_spec.name, [this](const CommandSpec& row, DecodedArgs& args, CallContext& context) -> CommandOutcome {
                Call call{std::string(row.name), json::array(), std::this_thread::get_id(), context.vault != nullptr,
                          context.oauth != nullptr, context.window != nullptr};
                for (const ArgValue& value : args) call.args.push_back(as_json(value));
                // Synchronous bodies run on the test's thread and tasks on a thread of the
                // runtime, so the list needs the lock on both sides.
                std::lock_guard lock(calls_mutex);
                calls.push_back(std::move(call));
                return json("ok-" + std::string(row.name)).dump();
            });
        }
    }

    // Not part of the constructor, so that tests about missing states can simply leave this out.
    void manage_states() {
        app.states().manage(std::make_shared<SharedVault>(Vault(Connection())));
        app.states().manage(std::make_shared<OAuthShared>());
    }

    // Turns the callback style of a request into a blocking call. The promise is shared with the
    // callback, which may run on another thread. An unanswered request would block here for good,
    // and a second answer would make set_value throw.
    Reply send(const std::string& command, IpcPayload payload, std::shared_ptr<Window> window = nullptr) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        IpcRequest request;
        request.command = command;
        request.payload = std::move(payload);
        // Without a window of its own the request comes from the main window.
        request.window = window ? window : main_window;
        request.reply = IpcReply([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
        handle_or_refuse([this](IpcRequest& r) { return dispatcher.invoke_handler(app, r); }, std::move(request));
        return future.get();
    }

    // Empties the list while reading it, so each check sees only the calls made since the last
    // one.
    std::vector<Call> take_calls() {
        std::lock_guard lock(calls_mutex);
        return std::exchange(calls, {});
    }

    HeadlessApp app;
    std::shared_ptr<Window> main_window;
    CommandBindings bindings;
    Runtime runtime{2, 1};
    // Members are built in the order they are declared, so the bindings and the runtime have to
    // stand above the dispatcher that receives them. Bodies bound after this point are still
    // found, which the tests rely on.
    Dispatcher dispatcher{bindings, runtime};
    std::mutex calls_mutex;
    std::vector<Call> calls;
};

// Covers the good path for every row: reply, decoded values, handles and thread. The one recorded
// call per request also rules out a body that runs twice.
TEST_F(DispatcherTest, EveryValidCallReachesItsBodyWithTheDecodedValuesAndHandles) {
    bind_recorders();
    manage_states();
    for (const CommandSpec& command_spec : command_table()) {
        Reply reply = send(std::string(command_spec.name), valid_payload(command_spec));
        EXPECT_TRUE(reply.ok) << command_spec.name << ": " << reply.text;
        EXPECT_EQ(reply.text, "\"ok-" + std::string(command_spec.name) + "\"");
        auto seen = take_calls();
        ASSERT_EQ(seen.size(), 1u) << command_spec.name;
        json expected = json::array();
        for (const ArgSpec& arg : command_spec.args()) {
            json value = valid_value(arg);
            if (arg.type == ArgType::EntryInput) {
                // add_entry and similar rows fill these four fields while decoding, so the body
                // receives more than the payload contained.
                value.update({{"entry_type", "password"}, {"totp_secret", ""}, {"custom_fields", "[]"}, {"tags", ""}});
            }
            expected.push_back(value);
        }
        EXPECT_EQ(seen[0].args, expected) << command_spec.name;
        EXPECT_EQ(seen[0].had_vault, command_spec.takes_vault()) << command_spec.name;
        EXPECT_EQ(seen[0].had_oauth, command_spec.takes_oauth()) << command_spec.name;
        EXPECT_EQ(seen[0].had_window, command_spec.takes_window()) << command_spec.name;
        bool on_caller = seen[0].thread == std::this_thread::get_id();
        // Only Task rows may leave the sender's thread. A synchronous row has finished its body
        // there before send gets its answer.
        EXPECT_EQ(on_caller, command_spec.kind != CommandKind::Task) << command_spec.name;
    }
}

TEST_F(DispatcherTest, UnboundRowsAndUnknownNamesAnswerNotFound) {
    manage_states();
    for (const CommandSpec& command_spec : command_table()) {
        // The names are real and the payloads and states are valid, so the missing body is the
        // only reason left. It gets the same answer as a name that does not exist.
        Reply reply = send(std::string(command_spec.name), valid_payload(command_spec));
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.text, json(fmt::format("Command {} not found", command_spec.name)).dump());
    }
    // With every row bound, the near misses still have to fail, which shows that names are matched
    // exactly here too.
    bind_recorders();
    for (const char* name : {"", "Get_entries", "get_entries ", "vault_lock2"}) {
        Reply reply = send(name, json::object());
        EXPECT_EQ(reply.text, json(fmt::format("Command {} not found", name)).dump()) << '"' << name << '"';
    }
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(DispatcherTest, EachMissingOrMistypedArgumentIsRefusedByNameAndTheBodyNeverRuns) {
    bind_recorders();
    manage_states();
    for (const CommandSpec& command_spec : command_table()) {
        for (const ArgSpec& arg : command_spec.args()) {
            // Only one key is taken out at a time, so the message can name no other argument than
            // this one.
            json missing = valid_payload(command_spec);
            missing.erase(std::string(arg.key));
            Reply reply = send(std::string(command_spec.name), missing);
            // An optional argument is tried both absent and as null. Both requests reach the body,
            // hence the two recorded calls expected below.
            if (arg.optional) {
                EXPECT_TRUE(reply.ok) << command_spec.name << "." << arg.key << ": " << reply.text;
                json null_given = valid_payload(command_spec);
                null_given[std::string(arg.key)] = nullptr;
                EXPECT_TRUE(send(std::string(command_spec.name), null_given).ok) << command_spec.name << "." << arg.key;
                auto seen = take_calls();
                ASSERT_EQ(seen.size(), 2u);
                // arg is a reference into the row's own argument storage, so the pointer
                // difference is its position. With a copy of the argument this would not hold.
                std::size_t index = &arg - command_spec.args().data();
                for (const Call& call : seen) {
                    // Only defaults filled by the decoder are visible in the recorded call, such
                    // as 4 for wordCount or "es" for lang. For the other optionals the slot is
                    // empty and as_json shows it as null, even where the body has a default of its
                    // own.
                    json expected = arg.default_by == DefaultBy::Decoder
                                        ? (arg.default_number ? json(*arg.default_number) : json(std::string(arg.default_text)))
                                        : json(nullptr);
                    EXPECT_EQ(call.args[index], expected) << command_spec.name << "." << arg.key;
                }
            } else {
                EXPECT_FALSE(reply.ok);
                EXPECT_EQ(reply.text, json(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                                       arg.key, command_spec.name, command_spec.name, arg.key)).dump());
            }
            json wrong = valid_payload(command_spec);
            auto [value, message] = wrong_value(arg);
            wrong[std::string(arg.key)] = value;
            Reply refused = send(std::string(command_spec.name), wrong);
            EXPECT_FALSE(refused.ok) << command_spec.name << "." << arg.key;
            EXPECT_EQ(refused.text,
                      json(fmt::format("invalid args `{}` for command `{}`: {}", arg.key, command_spec.name, message)).dump());
            take_calls();
        }
        // Unknown keys are ignored by every command.
        json extra = valid_payload(command_spec);
        extra["unknownKey"] = json::array({1, 2});
        EXPECT_TRUE(send(std::string(command_spec.name), extra).ok) << command_spec.name;
        EXPECT_EQ(take_calls().size(), 1u) << command_spec.name;
    }
}

TEST_F(DispatcherTest, MissingStatesAreNamedOAuthFirstAndTheBodyNeverRuns) {
    bind_recorders();
    for (const CommandSpec& command_spec : command_table()) {
        Reply reply = send(std::string(command_spec.name), valid_payload(command_spec));
        // Picks the state expected in the message. A row that needs both, such as
        // cloud_oauth_unlock, has to name oauth, because that one is looked up first.
        const char* field = command_spec.takes_oauth() ? "oauth" : command_spec.takes_vault() ? "state" : nullptr;
        // Rows that need neither state have to work without any being registered. Their call is
        // removed from the list, or the emptiness check for the next row would fail.
        if (field == nullptr) {
            EXPECT_TRUE(reply.ok) << command_spec.name;
            take_calls();
            continue;
        }
        EXPECT_EQ(reply.text,
                  json(fmt::format("state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
                                   field, command_spec.name)).dump());
        EXPECT_TRUE(take_calls().empty()) << command_spec.name;
    }
}

// No state is registered in this test, yet the reply is about the missing id. A caller thus learns
// of its own mistake first.
TEST_F(DispatcherTest, ArgumentErrorsComeBeforeMissingStates) {
    bind_recorders();
    EXPECT_EQ(send("get_password", json::object()).text,
              json("invalid args `id` for command `get_password`: command get_password missing required key id").dump());
}

TEST_F(DispatcherTest, WindowRowsRefuseACallerThatIsNotAWebviewWindow) {
    bind_recorders();
    manage_states();
    // Behaves like a headless window except that it denies being a webview window, which is the
    // one property under test.
    struct Container : HeadlessWindow {
        using HeadlessWindow::HeadlessWindow;
        bool is_webview_window() const override { return false; }
    };
    WindowOptions options;
    options.label = "embedded";
    auto container = std::make_shared<Container>(options, std::make_shared<Recorder>());
    // The arguments are valid and the states are registered, so only the kind of window can cause
    // this refusal.
    EXPECT_EQ(send("set_content_protection", json{{"enabled", true}}, container).text,
              "\"current webview is not a WebviewWindow\"");
    // Both the argument and the window are wrong here, and the argument error is the one reported.
    EXPECT_EQ(send("set_content_protection", json{{"enabled", 1}}, container).text,
              "\"invalid args `enabled` for command `set_content_protection`: invalid type: integer `1`, expected a boolean\"");
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(DispatcherTest, TasksDoNotHoldTheDeliveringThreadAndAreAnsweredOnceWhateverHappens) {
    manage_states();
    // Holds the trigger_sync body until the test lets it go, which makes the moment before the
    // answer observable without relying on timing.
    std::latch release(1);
    bindings.bind_raw("trigger_sync", [&](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
        release.wait();
        return std::string("{\"uploaded\":0}");
    });
    // An exception must not escape from a task. It becomes an error reply with a fixed prefix and
    // the exception's own text.
    bindings.bind_raw("check_hibp", [](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
        throw std::runtime_error("boom");
    });
    // An error returned by the body gets no prefix, unlike an exception; it is only encoded as a
    // JSON string.
    bindings.bind_raw("recovery_clear", [](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
        return std::unexpected(std::string("No hay sesión cloud activa"));
    });

    // The delivering thread gets control back while the task is still waiting.
    auto promise = std::make_shared<std::promise<Reply>>();
    std::atomic<int> answers{0};
    IpcRequest request;
    request.command = "trigger_sync";
    // The counter goes up before the promise is fulfilled, so whoever has waited on the future
    // sees an answer that is already counted.
    request.reply = IpcReply([promise, &answers](bool ok, std::string text) {
        ++answers;
        promise->set_value({ok, std::move(text)});
    });
    // Called directly and not through send, because send would wait for a reply that cannot come
    // until the latch is released below.
    ASSERT_TRUE(dispatcher.invoke_handler(app, request));
    auto future = promise->get_future();
    // The body is still waiting on the latch, so any answer at this point would have come from
    // somewhere other than the body.
    EXPECT_EQ(answers.load(), 0);
    release.count_down();
    EXPECT_EQ(future.get().text, "{\"uploaded\":0}");

    Reply thrown = send("check_hibp", json{{"password", "x"}});
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.text, "\"Error interno: boom\"");
    Reply failed = send("recovery_clear", json::object());
    EXPECT_EQ(failed.text, "\"No hay sesión cloud activa\"");
    // Decoding errors of a task row reach the sender in the same form as those of a synchronous
    // row.
    Reply refused = send("check_hibp", json::object());
    EXPECT_EQ(refused.text, "\"invalid args `password` for command `check_hibp`: command check_hibp missing required key password\"");
    // The count is read after the runtime has stopped, so a second answer sent during shutdown
    // would be included.
    runtime.stop();
    EXPECT_EQ(answers.load(), 1);
}

// The runtime is stopped before the request is sent, so the task's body cannot produce the reply.
// The request itself has to answer when it is dropped, otherwise the caller would wait forever on
// its future.
TEST_F(DispatcherTest, ATaskDroppedByAStoppingRuntimeIsStillAnswered) {
    manage_states();
    bindings.bind_raw("trigger_sync", [](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
        return std::string("null");
    });
    runtime.stop();
    Reply reply = send("trigger_sync", json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, "\"request dropped without an answer\"");
}

}  // namespace
}  // namespace tolvarium
