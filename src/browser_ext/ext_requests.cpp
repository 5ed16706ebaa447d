#include "browser_ext/ext_requests.hpp"

#include "support/http/form_decoding.hpp"
#include "support/trim_blanks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

namespace tolvarium {
namespace {

using nlohmann::json;

constexpr std::string_view kNotJsonType = "Expected request with `Content-Type: application/json`";
constexpr std::string_view kBufferFailed = "Failed to buffer the request body";
constexpr std::string_view kSyntaxFailed = "Failed to parse the request body as JSON";
constexpr std::string_view kShapeFailed = "Failed to deserialize the JSON body into the target type";
constexpr std::string_view kQueryFailed = "Failed to deserialize query string";

InputRefusal refusal(int status, std::string_view head, std::string_view detail) {
    return InputRefusal{status, fmt::format("{}: {}", head, detail)};
}

// ---- content type ---------------------------------------------------------------------------

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- JSON shape -----------------------------------------------------------------------------

struct ParsedBody {
    json value;
    std::vector<std::string> top_level_keys;  // in arrival order, repeats included
};

std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
        case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
        case json::value_t::array: return "sequence";
        default: return "map";
    }
}

enum class RecordFieldType { Int64, Text };

struct RecordField {
    const char* name;
    RecordFieldType type;
};

// A value of the declared type, or the description of why not.
std::optional<std::string> field_fault(const json& value, RecordFieldType type) {
    if (type == RecordFieldType::Text) {
        if (value.is_string()) return std::nullopt;
        return fmt::format("invalid type: {}, expected a string", describe_found(value));
    }
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return fmt::format("invalid value: {}, expected i64", describe_found(value));
    }
    if (value.is_number_integer()) return std::nullopt;
    return fmt::format("invalid type: {}, expected i64", describe_found(value));
}

std::string plural_elements(std::size_t count) {
    return fmt::format("{} element{}", count, count == 1 ? "" : "s");
}

// Checks `parsed` against the fields of `record` and answers the values in declaration order.
std::expected<std::vector<json>, InputRefusal> read_record(const ParsedBody& parsed, std::string_view record,
                                                           std::span<const RecordField> fields) {
    const json& value = parsed.value;
    std::vector<json> values;
    if (value.is_object()) {
        std::vector<std::string_view> seen;
        for (const std::string& key : parsed.top_level_keys) {
            auto field = std::find_if(fields.begin(), fields.end(), [&](const RecordField& f) { return key == f.name; });
            if (field == fields.end()) continue;  // unknown members are ignored
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                return std::unexpected(refusal(422, kShapeFailed, fmt::format("duplicate field `{}`", key)));
            }
            seen.push_back(field->name);
            if (auto fault = field_fault(value.at(key), field->type)) {
                return std::unexpected(refusal(422, kShapeFailed, *fault));
            }
        }
        for (const RecordField& field : fields) {
            if (!value.contains(field.name)) {
                return std::unexpected(refusal(422, kShapeFailed, fmt::format("missing field `{}`", field.name)));
            }
            values.push_back(value.at(field.name));
        }
        return values;
    }
    if (value.is_array()) {
        const std::size_t present = std::min(value.size(), fields.size());
        for (std::size_t i = 0; i < present; ++i) {
            if (auto fault = field_fault(value[i], fields[i].type)) {
                return std::unexpected(refusal(422, kShapeFailed, *fault));
            }
            values.push_back(value[i]);
        }
        if (value.size() < fields.size()) {
            return std::unexpected(refusal(422, kShapeFailed,
                                           fmt::format("invalid length {}, expected struct {} with {}", value.size(),
                                                       record, plural_elements(fields.size()))));
        }
        if (value.size() > fields.size()) {
            // The record ends after its last value; what follows is not part of it.
            return std::unexpected(refusal(400, kSyntaxFailed, "trailing characters"));
        }
        return values;
    }
    return std::unexpected(
        refusal(422, kShapeFailed, fmt::format("invalid type: {}, expected struct {}", describe_found(value), record)));
}

std::string strip_exception_tag(std::string_view what) {
    // nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
    if (what.starts_with("[")) {
        if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

std::expected<ParsedBody, InputRefusal> parse_json_body(std::optional<std::string_view> content_type,
                                                        const RequestBody& body) {
    if (!content_type || !is_json_content_type(*content_type)) {
        return std::unexpected(InputRefusal{415, std::string(kNotJsonType)});
    }
    if (body.too_large) return std::unexpected(refusal(413, kBufferFailed, "length limit exceeded"));
    if (body.unreadable) return std::unexpected(refusal(400, kBufferFailed, "error reading a body from connection"));

    ParsedBody parsed;
    auto note_keys = [&parsed](int depth, json::parse_event_t event, json& item) {
        if (event == json::parse_event_t::key && depth == 1) parsed.top_level_keys.push_back(item.get<std::string>());
        return true;
    };
    try {
        parsed.value = json::parse(body.bytes.begin(), body.bytes.end(), note_keys);
    } catch (const json::exception& error) {
        return std::unexpected(refusal(400, kSyntaxFailed, strip_exception_tag(error.what())));
    }
    return parsed;
}

constexpr std::array kFillFields{RecordField{"id", RecordFieldType::Int64}};
constexpr std::array kSaveFields{RecordField{"title", RecordFieldType::Text}, RecordField{"username", RecordFieldType::Text},
                                 RecordField{"password", RecordFieldType::Text}, RecordField{"url", RecordFieldType::Text}};

}  // namespace

bool is_json_content_type(std::string_view content_type) {
    std::string_view essence = trim_blanks(content_type.substr(0, content_type.find(';')));
    const auto slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view type = essence.substr(0, slash);
    const std::string_view subtype = essence.substr(slash + 1);
    if (!is_token(type) || !is_token(subtype)) return false;
    if (ascii_lower(type) != "application") return false;
    const std::string lowered = ascii_lower(subtype);
    return lowered == "json" || lowered.ends_with("+json");
}

std::expected<ExtSearchQuery, InputRefusal> read_search_query(std::string_view raw_query) {
    ExtSearchQuery query;
    while (!raw_query.empty()) {
        const auto amp = raw_query.find('&');
        std::string_view pair = raw_query.substr(0, amp);
        raw_query = amp == std::string_view::npos ? std::string_view{} : raw_query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const std::string key = form_decode(pair.substr(0, eq));
        if (key != "url") continue;
        if (query.url) return std::unexpected(refusal(400, kQueryFailed, "duplicate field `url`"));
        query.url = eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
    }
    return query;
}

std::expected<FillReq, InputRefusal> read_fill_request(std::optional<std::string_view> content_type,
                                                       const RequestBody& body) {
    auto parsed = parse_json_body(content_type, body);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto values = read_record(*parsed, "FillReq", kFillFields);
    if (!values) return std::unexpected(std::move(values.error()));
    return FillReq{(*values)[0].get<std::int64_t>()};
}

std::expected<SaveReq, InputRefusal> read_save_request(std::optional<std::string_view> content_type,
                                                       const RequestBody& body) {
    auto parsed = parse_json_body(content_type, body);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto values = read_record(*parsed, "SaveReq", kSaveFields);
    if (!values) return std::unexpected(std::move(values.error()));
    auto& v = *values;
    return SaveReq{v[0].get<std::string>(), v[1].get<std::string>(), v[2].get<std::string>(), v[3].get<std::string>()};
}

}  // namespace tolvarium
