#pragma once
// Binding command bodies to the rows of the command table. A body is a plain function whose
// parameters are, in order, the row's arguments and then what it takes (SharedVault&,
// OAuthShared&, App&, Window&, or their shared pointers, or the whole CallContext&); it returns
// a value, or std::expected<value, error> with a text error or one that has text().
//
// Argument parameter types by JSON type: text std::string (or std::string_view); i64
// std::int64_t; u64 and usize std::uint64_t; i32 std::int32_t; u32 std::uint32_t; boolean bool;
// byte array std::vector<std::uint8_t>; object arguments nlohmann::ordered_json (every field
// present, defaults filled) or any type T with an ArgReader<T> specialisation. An optional
// argument is a std::optional of its type (none when absent or null), except where the decoder
// applies the default itself.
//
//     bindings.bind("get_password", &get_password);   // one line per command, per area file
//
// Binding checks the body's parameters against the row and refuses (false, logged) a name that
// is not in the table, a row bound twice, or a parameter list that does not fit the row.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/dispatch/argument_decoder.hpp"
#include "app/dispatch/call_context.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/dispatch/reply_encoding.hpp"

namespace tolvarium {

// Success: the result's JSON text; failure: the error text shown to the user.
using CommandOutcome = std::expected<std::string, std::string>;
using CommandBody = std::function<CommandOutcome(const CommandSpec&, DecodedArgs&, CallContext&)>;

// How a body that goes on after it returns gives its outcome: once, from any thread. When every
// copy is dropped unanswered, the request is answered as dropped.
using Answer = std::function<void(CommandOutcome)>;
// A task body that hands a long wait (a key derivation) to other threads instead of holding its
// worker, and answers through `answer` now or later. Its arguments are decoded as for bind_raw.
using DeferredBody = std::function<void(const CommandSpec&, DecodedArgs&, CallContext&, Answer answer)>;

// Specialise for an object-argument type read from its record:
//   template <> struct ArgReader<EntryInput> {
//       static constexpr ArgType type = ArgType::EntryInput;
//       static std::expected<EntryInput, std::string> read(const nlohmann::ordered_json& record);
//   };
template <typename T>
struct ArgReader;

namespace binding_detail {

template <typename T>
concept HasReader = requires { ArgReader<T>::type; };

template <typename P>
using Bare = std::remove_cvref_t<P>;

template <typename P>
constexpr bool is_context_param =
    std::is_same_v<Bare<P>, SharedVault> || std::is_same_v<Bare<P>, std::shared_ptr<SharedVault>> ||
    std::is_same_v<Bare<P>, OAuthShared> || std::is_same_v<Bare<P>, std::shared_ptr<OAuthShared>> ||
    std::is_same_v<Bare<P>, App> || std::is_same_v<Bare<P>, Window> ||
    std::is_same_v<Bare<P>, std::shared_ptr<Window>> || std::is_same_v<Bare<P>, CallContext>;

// The stored form of an argument parameter (a view is held as the text it views).
template <typename D>
using Stored = std::conditional_t<std::is_same_v<D, std::string_view>, std::string, D>;

// Whether a parameter of bare type D fits the argument `arg` of the row.
template <typename D>
constexpr bool fits_value(ArgType type) {
    if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) return type == ArgType::Text;
    else if constexpr (std::is_same_v<D, bool>) return type == ArgType::Bool;
    else if constexpr (std::is_same_v<D, std::int64_t>) return type == ArgType::I64;
    else if constexpr (std::is_same_v<D, std::uint64_t>) return type == ArgType::U64 || type == ArgType::Usize;
    else if constexpr (std::is_same_v<D, std::int32_t>) return type == ArgType::I32;
    else if constexpr (std::is_same_v<D, std::uint32_t>) return type == ArgType::U32;
    else if constexpr (std::is_same_v<D, std::vector<std::uint8_t>>) return type == ArgType::Bytes;
    else if constexpr (std::is_same_v<D, nlohmann::ordered_json>)
        return type == ArgType::EntryInput || type == ArgType::TeamEntryInput || type == ArgType::GeneratorOptions;
    else if constexpr (HasReader<D>) return type == ArgReader<D>::type;
    else return false;
}

template <typename D>
bool fits(const ArgSpec& arg) {
    if constexpr (is_optional<D>::value) {
        return arg.optional && fits_value<typename D::value_type>(arg.type);
    } else {
        return (!arg.optional || arg.default_by == DefaultBy::Decoder) && fits_value<D>(arg.type);
    }
}

// One decoded value as the parameter's type; object types through their reader.
template <typename D>
std::expected<Stored<D>, std::string> take_value(ArgValue& value) {
    if constexpr (is_optional<D>::value) {
        if (std::holds_alternative<std::monostate>(value)) return D{};
        auto inner = take_value<typename D::value_type>(value);
        if (!inner) return std::unexpected(inner.error());
        return D{std::move(*inner)};
    } else if constexpr (std::is_same_v<D, std::string_view>) {
        return std::move(std::get<std::string>(value));
    } else if constexpr (HasReader<D>) {
        return ArgReader<D>::read(std::get<nlohmann::ordered_json>(value));
    } else {
        return std::move(std::get<D>(value));
    }
}

template <typename P>
struct Holder {
    using D = Bare<P>;
    std::optional<std::conditional_t<is_context_param<P>, std::monostate, Stored<D>>> value;
    std::string error;
    CallContext* context = nullptr;

    decltype(auto) get() {
        if constexpr (std::is_same_v<D, SharedVault>) return (*context->vault);
        else if constexpr (std::is_same_v<D, std::shared_ptr<SharedVault>>) return (context->vault);
        else if constexpr (std::is_same_v<D, OAuthShared>) return (*context->oauth);
        else if constexpr (std::is_same_v<D, std::shared_ptr<OAuthShared>>) return (context->oauth);
        else if constexpr (std::is_same_v<D, App>) return (context->app);
        else if constexpr (std::is_same_v<D, Window>) return (*context->window);
        else if constexpr (std::is_same_v<D, std::shared_ptr<Window>>) return (context->window);
        else if constexpr (std::is_same_v<D, CallContext>) return (*context);
        else if constexpr (std::is_same_v<D, std::string_view>) return std::string_view(*value);
        else return std::move(*value);
    }
};

template <typename P>
Holder<P> hold(const CommandSpec& command_spec, DecodedArgs& args, std::size_t& next, CallContext& context) {
    Holder<P> holder;
    holder.context = &context;
    if constexpr (!is_context_param<P>) {
        std::size_t index = next++;
        auto taken = take_value<Bare<P>>(args[index]);
        if (taken) {
            holder.value.emplace(std::move(*taken));
        } else {
            holder.error = invalid_args_text(command_spec.args()[index].key, command_spec.name, taken.error());
        }
    }
    return holder;
}

template <typename R>
CommandOutcome encode_outcome(R&& result) {
    using T = std::remove_cvref_t<R>;
    if constexpr (requires { typename T::error_type; typename T::value_type; }) {
        if (!result) return std::unexpected(error_text(result.error()));
        if constexpr (std::is_void_v<typename T::value_type>) {
            return std::string("null");
        } else {
            return encode_result(*result);
        }
    } else {
        return encode_result(result);
    }
}

template <typename R, typename... P>
CommandBody adapt(R (*body)(P...)) {
    return [body](const CommandSpec& command_spec, DecodedArgs& args, CallContext& context) -> CommandOutcome {
        std::size_t next = 0;
        // Braced initialisation evaluates left to right: arguments are taken in order.
        std::tuple<Holder<P>...> holders{hold<P>(command_spec, args, next, context)...};
        (void)next;
        std::string first_error;
        std::apply([&](auto&... h) { ((first_error.empty() && !h.error.empty() ? (void)(first_error = h.error) : void()), ...); },
                   holders);
        if (!first_error.empty()) return std::unexpected(first_error);
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto&... h) { body(h.get()...); }, holders);
            return std::string("null");
        } else {
            return encode_outcome(std::apply([&](auto&... h) -> R { return body(h.get()...); }, holders));
        }
    };
}

template <typename... P>
bool parameters_fit(const CommandSpec& command_spec, std::string& problem) {
    std::vector<bool (*)(const ArgSpec&)> checks;
    ((is_context_param<P> ? void() : checks.push_back(&fits<Bare<P>>)), ...);
    if (checks.size() != command_spec.arg_count) {
        problem = "the body takes " + std::to_string(checks.size()) + " arguments, the row has " +
                  std::to_string(command_spec.arg_count);
        return false;
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i](command_spec.args()[i])) {
            problem = "parameter for `" + std::string(command_spec.args()[i].key) + "` does not fit its type";
            return false;
        }
    }
    bool wants_vault = ((std::is_same_v<Bare<P>, SharedVault> || std::is_same_v<Bare<P>, std::shared_ptr<SharedVault>>) || ...);
    bool wants_oauth = ((std::is_same_v<Bare<P>, OAuthShared> || std::is_same_v<Bare<P>, std::shared_ptr<OAuthShared>>) || ...);
    bool wants_window = ((std::is_same_v<Bare<P>, Window> || std::is_same_v<Bare<P>, std::shared_ptr<Window>>) || ...);
    if ((wants_vault && !command_spec.takes_vault()) || (wants_oauth && !command_spec.takes_oauth()) ||
        (wants_window && !command_spec.takes_window())) {
        problem = "the body takes a state or window its row does not name";
        return false;
    }
    return true;
}

}  // namespace binding_detail

class CommandBindings {
public:
    // Binds a plain function (see the header comment).
    template <typename R, typename... P>
    bool bind(std::string_view name, R (*body)(P...)) {
        const CommandSpec* command_spec = find_command(name);
        std::string problem;
        if (command_spec != nullptr && !binding_detail::parameters_fit<P...>(*command_spec, problem)) {
            return refuse(name, problem);
        }
        return bind_raw(name, binding_detail::adapt(body));
    }

    // Binds a body that reads the decoded values itself.
    bool bind_raw(std::string_view name, CommandBody body);

    // Binds a deferred body. The dispatcher runs a task row's deferred body as such; body_for
    // gives a form of it that waits for its answer on the calling thread.
    bool bind_deferred(std::string_view name, DeferredBody body);

    // The body bound to `name`, or null.
    const CommandBody* body_for(std::string_view name) const;
    // The deferred body bound to `name`, or null when it has none.
    const DeferredBody* deferred_body_for(std::string_view name) const;
    std::size_t size() const { return bodies_.size(); }

private:
    bool refuse(std::string_view name, const std::string& problem);
    std::map<std::string, CommandBody, std::less<>> bodies_;
    std::map<std::string, DeferredBody, std::less<>> deferred_;
};

}  // namespace tolvarium
