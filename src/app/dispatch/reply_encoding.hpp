#pragma once
// How a body's result becomes the compact JSON text of a reply, and its error the reply's text.
// Results: nothing → null; texts, booleans, integers as JSON; std::optional none → null; lists as
// arrays; records through their `write_json(JsonWriter&, value)`, streamed into the text, or else
// their `to_json(value)` (insertion-ordered keys, as declared); JsonText as already-written JSON. Errors: a text as it is, or the error type's `text()`.

#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/json_writer.hpp"

namespace tolvarium {

// A result that is already JSON text (for example an entry list written by its own writer).
struct JsonText {
    std::string text;
};

// Compact JSON; texts that are not valid UTF-8 are written with replacement characters rather
// than failing the reply.
template <typename Json>
std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <typename T>
concept HasFreeToJson = requires(const T& value) {
    { to_json(value) };
};

// A record written straight into the reply's text, which for a list of thousands costs far less
// than building a tree of it first.
template <typename T>
concept HasJsonWriter = requires(JsonWriter& writer, const T& value) {
    { write_json(writer, value) };
};

template <typename T>
concept IsWrittenList = is_vector<T>::value && HasJsonWriter<typename T::value_type>;

template <typename T>
std::string encode_result(const T& value) {
    if constexpr (std::is_same_v<T, JsonText>) {
        return value.text;
    } else if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
        return compact_json(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_arithmetic_v<T>) {
        return compact_json(nlohmann::json(value));
    } else if constexpr (is_optional<T>::value) {
        return value ? encode_result(*value) : std::string("null");
    } else if constexpr (IsWrittenList<T>) {
        return write_json_array(value);
    } else if constexpr (HasJsonWriter<T>) {
        std::string out;
        JsonWriter writer(out);
        write_json(writer, value);
        return out;
    } else if constexpr (is_vector<T>::value && !HasFreeToJson<T>) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ',';
            out += encode_result(value[i]);
        }
        out += ']';
        return out;
    } else if constexpr (HasFreeToJson<T>) {
        return compact_json(to_json(value));
    } else {
        static_assert(sizeof(T) == 0, "a command result needs a to_json(value) function");
    }
}

template <typename E>
std::string error_text(const E& error) {
    if constexpr (std::is_convertible_v<E, std::string>) {
        return std::string(error);
    } else {
        return error.text();
    }
}

}  // namespace tolvarium
