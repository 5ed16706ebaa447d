#pragma once
// A quick walk over JSON text of a plain subset, feeding the same SAX handler as nlohmann's
// parser: strings of printable ASCII without escapes, integers, true, false, null, arrays and
// objects. A listing of the backend's rows is such text, and walking it this way costs a fraction
// of the general lexer, which copies every byte twice.
//
// Answers true when the whole text was valid JSON of that subset and every event was delivered.
// Answers false at the first byte outside the subset or the grammar (an escape, a byte above
// 0x7E, a fraction, a syntax error...): the handler has then seen part of the text only, and the
// caller reads the text again from the start with the general parser, which decides.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

template <typename Sax>
bool scan_plain_json(std::string_view text, Sax& sax) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::vector<char> open;  // '[' or '{' for each container not yet closed
    std::string token;
    auto skip_space = [&] {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    };
    auto read_string = [&] {
        if (p == end || *p != '"') return false;
        const char* start = ++p;
        for (; p < end && *p != '"'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c > 0x7E || c == '\\') return false;
        }
        if (p == end) return false;
        token.assign(start, p);
        ++p;
        return true;
    };
    auto read_key = [&] {
        skip_space();
        if (!read_string() || !sax.key(token)) return false;
        skip_space();
        if (p == end || *p != ':') return false;
        ++p;
        return true;
    };
    auto read_literal = [&](std::string_view word) {
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return false;
        p += word.size();
        return true;
    };
    // -?(0|[1-9][0-9]*), not followed by a fraction, an exponent or another digit.
    auto read_integer = [&] {
        const bool negative = *p == '-';
        if (negative) ++p;
        if (p == end || *p < '0' || *p > '9') return false;
        if (*p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') return false;
        std::uint64_t value = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            const auto digit = static_cast<std::uint64_t>(*p - '0');
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return false;
            value = value * 10 + digit;
        }
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        if (negative) return sax.number_integer(-static_cast<std::int64_t>(value));
        return sax.number_unsigned(value);
    };

    for (;;) {
        // A value comes next.
        skip_space();
        if (p == end) return false;
        const char c = *p;
        if (c == '[') {
            ++p;
            if (!sax.start_array(std::numeric_limits<std::size_t>::max())) return false;
            open.push_back('[');
            skip_space();
            if (p == end || *p != ']') continue;
            ++p;
            if (!sax.end_array()) return false;
            open.pop_back();
        } else if (c == '{') {
            ++p;
            if (!sax.start_object(std::numeric_limits<std::size_t>::max())) return false;
            open.push_back('{');
            skip_space();
            if (p == end || *p != '}') {
                if (!read_key()) return false;
                continue;
            }
            ++p;
            if (!sax.end_object()) return false;
            open.pop_back();
        } else if (c == '"') {
            if (!read_string() || !sax.string(token)) return false;
        } else if (c == 't' || c == 'f') {
            const bool value = c == 't';
            if (!read_literal(value ? "true" : "false") || !sax.boolean(value)) return false;
        } else if (c == 'n') {
            if (!read_literal("null") || !sax.null()) return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (!read_integer()) return false;
        } else {
            return false;
        }
        // After a value: containers close, or a comma leads to the next member or element.
        for (;;) {
            skip_space();
            if (open.empty()) return p == end;
            if (p == end) return false;
            if (*p == ',') {
                ++p;
                if (open.back() == '{' && !read_key()) return false;
                break;
            }
            if (*p != (open.back() == '[' ? ']' : '}')) return false;
            ++p;
            if (!(open.back() == '[' ? sax.end_array() : sax.end_object())) return false;
            open.pop_back();
        }
    }
}

}  // namespace tolvarium
