#pragma once
// One call from a page to the native side: the command name, its payload, the calling window
// and a one-shot reply handle.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "platform/window.hpp"

namespace tolvarium {

using RawBytes = std::vector<std::uint8_t>;
// A JSON value (normally an object of arguments) or a raw byte body.
using IpcPayload = std::variant<nlohmann::json, RawBytes>;

// Delivers exactly one answer to the waiting page. Move-only; usable from any thread by its
// current owner. The text is a JSON text: the result on success, a JSON string on failure.
class IpcReply {
public:
    using Sink = std::function<void(bool ok, std::string json_text)>;

    IpcReply() = default;
    explicit IpcReply(Sink sink) : sink_(std::move(sink)) {}
    IpcReply(IpcReply&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
    IpcReply& operator=(IpcReply&& other) noexcept;
    IpcReply(const IpcReply&) = delete;
    IpcReply& operator=(const IpcReply&) = delete;
    // A handle dropped without an answer still answers, so no page waits forever.
    ~IpcReply();

    // The result as JSON text (compact). Ignored when an answer was already given.
    void resolve(std::string json_text);
    // The failure message, sent as one JSON string. Ignored when an answer was already given.
    void reject(const std::string& message);
    bool answered() const { return !sink_; }

private:
    Sink sink_;
};

// For each argument whose value is an object: the keys that object holds more than once, in the
// order their repeats arrived. The JSON value itself keeps only the last of each.
using RepeatedKeys = std::map<std::string, std::vector<std::string>, std::less<>>;

struct IpcRequest {
    std::string command;
    IpcPayload payload = nlohmann::json::object();
    RepeatedKeys repeated_keys;
    // The window whose page made the call; null when it no longer exists.
    std::shared_ptr<Window> window;
    IpcReply reply;
};

// Text an IpcReply dropped without an answer sends.
inline constexpr const char* kDroppedRequestText = "request dropped without an answer";

}  // namespace tolvarium
