#pragma once
// Compact JSON written straight into a text, for replies too large to build as a tree first (the
// entry list). The bytes are those nlohmann's compact dump (with its "replace" error handler)
// writes for the same values: no spaces; the quote, the backslash and control characters escaped
// (\b \f \n \r \t, the others as \u00xx); other text, non-ASCII included, as it is; bytes that are
// not UTF-8 replaced by U+FFFD exactly where that dump replaces them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// Writes values, arrays and objects in order, putting the commas in. The caller keeps the shape
// (a key before each member's value, every begin matched by its end); nothing is checked.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }

    // A member's name, written as it is: the program's own names, which need no escaping. Its
    // value is written next.
    void key(std::string_view name);

    void text(std::string_view value);
    // A text, or null when absent.
    void optional_text(std::optional<std::string_view> value);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();
    // A value already written as compact JSON (for example by another writer), copied as it is.
    void raw(std::string_view json);

    // Room for `bytes` more of text, so that a long reply whose size is known roughly in advance
    // is written without regrowing (each regrowth copies all of the text so far).
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

private:
    void open(char bracket);
    void close(char bracket);
    void separate();

    std::string& out_;
    bool after_value_ = false;
};

// The values as one compact JSON array, each written by its `write_json(JsonWriter&, const T&)`.
template <typename T>
std::string write_json_array(const std::vector<T>& values) {
    std::string text;
    JsonWriter out(text);
    out.begin_array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        write_json(out, values[i]);
        // The first value's size stands for the others, sparing a long list most of its
        // regrowths (each a copy of all the text so far).
        if (i == 0) text.reserve(text.size() * values.size() * 5 / 4);
    }
    out.end_array();
    return text;
}

}  // namespace tolvarium
