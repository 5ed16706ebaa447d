#pragma once
// The headless backend's memory: every platform call, in order, as a JSON object
// {"call": "window.show", "label": "main", ...}, and the failures a test asked it to simulate.
// Thread-safe.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvarium {

class Recorder {
public:
    // Appends {"call": call} merged with the members of `fields` (an object).
    void record(const std::string& call, nlohmann::json fields = nlohmann::json::object());
    std::vector<nlohmann::json> calls() const;
    // The recorded calls named `call`, in order.
    std::vector<nlohmann::json> calls_named(const std::string& call) const;
    void clear();

    // From now on the call named `call` fails with `text` (until cleared).
    void fail(const std::string& call, std::string text);
    void clear_failure(const std::string& call);
    // The failure set for `call`, if any.
    std::optional<std::string> failure(const std::string& call) const;

private:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> calls_;
    std::unordered_map<std::string, std::string> failures_;
};

}  // namespace tolvarium
