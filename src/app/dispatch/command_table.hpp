#pragma once
// The command table: every command the front end can call, with its kind, its arguments (key,
// JSON type, optional or required, default) and what it takes besides them. This is the one list
// of commands in the program; the dispatcher and the decoder read it, bodies are bound to its
// rows by name (bindings.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvarium {

enum class CommandKind {
    Sync,  // synchronous: decoded, run and answered on the delivering thread
    Task,  // asynchronous: decoded and run on the runtime's worker pool
};

enum class ArgType {
    Text,              // a JSON string                                   "a string"
    I64,               // an integer within signed 64 bits                "i64"
    U64,               // an integer from 0 to 2^64-1                     "u64"
    Usize,             // same range as U64                               "usize"
    I32,               // an integer within signed 32 bits                "i32"
    U32,               // an integer from 0 to 4294967295                 "u32"
    Bool,              // true or false                                   "a boolean"
    Bytes,             // an array of integers 0..255                     "a sequence" / "u8"
    EntryInput,        // an entry's content                              "struct EntryInput"
    TeamEntryInput,    // a team entry's content                          "struct TeamEntryInput"
    GeneratorOptions,  // password generator options                      "struct GeneratorOptions"
};

// What a command takes besides its arguments.
enum Takes : std::uint8_t {
    kTakesNothing = 0,
    kTakesVault = 1,   // the Vault state, argument name `state`
    kTakesOAuth = 2,   // OAuthShared, argument name `oauth` (looked up before `state`)
    kTakesApp = 4,     // the application handle
    kTakesWindow = 8,  // the calling window, which must be a web-view window
};

// Who applies the default of an optional argument.
enum class DefaultBy { None, Body, Decoder };

struct ArgSpec {
    std::string_view key;
    ArgType type = ArgType::Text;
    bool optional = false;
    DefaultBy default_by = DefaultBy::None;
    // The default, for the record (Body) or applied (Decoder): a number or a text.
    std::optional<std::int64_t> default_number;
    std::string_view default_text;
};

inline constexpr std::size_t kMaxArgs = 5;

struct CommandSpec {
    std::string_view name;
    CommandKind kind = CommandKind::Sync;
    std::array<ArgSpec, kMaxArgs> arg_storage{};
    std::size_t arg_count = 0;
    std::uint8_t takes = kTakesNothing;

    std::span<const ArgSpec> args() const { return {arg_storage.data(), arg_count}; }
    bool takes_vault() const { return (takes & kTakesVault) != 0; }
    bool takes_oauth() const { return (takes & kTakesOAuth) != 0; }
    bool takes_app() const { return (takes & kTakesApp) != 0; }
    bool takes_window() const { return (takes & kTakesWindow) != 0; }
};

// All the commands, grouped by area.
std::span<const CommandSpec> command_table();

// The row whose name equals `name` byte for byte; null for any other name (names shorter than
// 9 or longer than 29 bytes are refused without comparing).
const CommandSpec* find_command(std::string_view name);

// The word naming `type` in decoding messages ("a string", "i64", "struct EntryInput", ...).
std::string_view type_word(ArgType type);

}  // namespace tolvarium
