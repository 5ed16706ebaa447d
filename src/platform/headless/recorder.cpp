#include "platform/headless/recorder.hpp"

namespace tolvarium {

void Recorder::record(const std::string& call, nlohmann::json fields) {
    nlohmann::json entry = nlohmann::json::object();
    entry["call"] = call;
    if (fields.is_object()) {
        for (auto& [key, value] : fields.items()) entry[key] = value;
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(entry));
}

std::vector<nlohmann::json> Recorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<nlohmann::json> Recorder::calls_named(const std::string& call) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& entry : calls_) {
        if (entry["call"] == call) out.push_back(entry);
    }
    return out;
}

void Recorder::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Recorder::fail(const std::string& call, std::string text) {
    std::lock_guard lock(mutex_);
    failures_[call] = std::move(text);
}

void Recorder::clear_failure(const std::string& call) {
    std::lock_guard lock(mutex_);
    failures_.erase(call);
}

std::optional<std::string> Recorder::failure(const std::string& call) const {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(call);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tolvarium
