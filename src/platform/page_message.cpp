#include "platform/page_message.hpp"

#include <set>
#include <vector>

namespace tolvarium {
namespace {

using nlohmann::json;

// Builds the value from the parser's events (the parser keeps its own explicit stack), leaving
// out whatever opens past the nesting limit and noting repeated keys of argument objects.
class LimitedBuilder {
public:
    bool null() { return add(json(nullptr)); }
    bool boolean(bool value) { return add(json(value)); }
    bool number_integer(json::number_integer_t value) { return add(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(json(value)); }
    bool string(json::string_t& value) { return add(json(std::move(value))); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& key) {
        if (skipped_ > 0) return true;
        Frame& top = frames_.back();
        if (!top.seen.insert(key).second && is_argument_object()) repeated_[top.name].push_back(key);
        top.key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    json& root() { return root_; }
    bool too_deep() const { return too_deep_; }
    RepeatedKeys& repeated() { return repeated_; }

private:
    struct Frame {
        json* value;
        std::string name;        // the key this container sits under ("" in an array or at the root)
        bool under_object;       // sits under a key of an object
        std::string key;         // an object's key whose value comes next
        std::set<std::string, std::less<>> seen;
    };

    // The open object is the value of one argument: message → "args" → this.
    bool is_argument_object() const {
        return frames_.size() == 3 && frames_[1].under_object && frames_[1].name == "args" &&
               frames_[2].under_object && frames_[2].value->is_object();
    }

    json* place(json value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& top = frames_.back();
        if (top.value->is_array()) {
            top.value->push_back(std::move(value));
            return &top.value->back();
        }
        json& slot = (*top.value)[top.key];
        slot = std::move(value);
        return &slot;
    }

    bool add(json value) {
        if (skipped_ == 0) place(std::move(value));
        return true;
    }

    bool open(json container) {
        if (skipped_ > 0 || frames_.size() >= kMaxPageNesting) {
            ++skipped_;
            too_deep_ = true;
            return true;
        }
        const bool under_object = !frames_.empty() && frames_.back().value->is_object();
        std::string name = under_object ? frames_.back().key : std::string();
        json* slot = place(std::move(container));
        frames_.push_back(Frame{slot, std::move(name), under_object, {}, {}});
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
        } else {
            frames_.pop_back();
        }
        return true;
    }

    json root_;
    std::vector<Frame> frames_;
    std::size_t skipped_ = 0;
    bool too_deep_ = false;
    RepeatedKeys repeated_;
};

}  // namespace

std::expected<PageMessage, PageMessageFault> read_page_message(std::string_view text) {
    LimitedBuilder builder;
    if (!json::sax_parse(text, &builder)) return std::unexpected(PageMessageFault{std::nullopt, kMalformedCallText});
    json& message = builder.root();
    if (!message.is_object()) return std::unexpected(PageMessageFault{std::nullopt, kMalformedCallText});

    std::optional<std::int64_t> id;
    if (auto it = message.find("id"); it != message.end() && it->is_number_integer()) id = it->get<std::int64_t>();
    if (builder.too_deep()) return std::unexpected(PageMessageFault{id, kTooDeepText});
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::unexpected(PageMessageFault{id, kMalformedCallText});

    PageMessage read;
    read.id = id;
    read.command = cmd->get<std::string>();
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) read.args = std::move(*args);
    read.repeated_keys = std::move(builder.repeated());
    return read;
}

}  // namespace tolvarium
