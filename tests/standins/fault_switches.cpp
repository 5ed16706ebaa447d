#include "fault_switches.hpp"

namespace tolvarium::standins {

namespace {
bool path_matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') {
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == path;
}
}  // namespace

std::optional<FaultSpec> FaultSpec::from_json(const nlohmann::json& value, std::string& error) {
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) {
        error = "a fault needs a text \"path\"";
        return std::nullopt;
    }
    FaultSpec fault;
    fault.path = value["path"].get<std::string>();
    fault.method = value.value("method", "");
    fault.query_contains = value.value("query_contains", "");
    if (value.contains("status")) {
        if (!value["status"].is_number_integer()) {
            error = "\"status\" must be an integer";
            return std::nullopt;
        }
        fault.status = value["status"].get<int>();
    }
    if (value.contains("body")) {
        fault.body = value["body"].is_string() ? value["body"].get<std::string>() : value["body"].dump();
    }
    fault.content_type = value.value("content_type", fault.content_type);
    fault.delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    fault.drop_connection = value.value("drop", false);
    fault.lose_reply = value.value("lose_reply", false);
    fault.times = value.value("times", std::size_t{0});
    if (!fault.status && fault.delay.count() == 0 && !fault.drop_connection && !fault.lose_reply) {
        error = "a fault needs \"status\", \"delay_ms\", \"drop\" or \"lose_reply\"";
        return std::nullopt;
    }
    return fault;
}

int FaultSwitches::add(FaultSpec fault) {
    std::lock_guard lock(mutex_);
    entries_.push_back({next_id_, std::move(fault)});
    return next_id_++;
}

void FaultSwitches::remove(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void FaultSwitches::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::optional<FaultSpec> FaultSwitches::take(const std::string& method, const std::string& path,
                                             const std::string& query) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const FaultSpec& f = it->fault;
        if (!f.method.empty() && f.method != method) continue;
        if (!path_matches(f.path, path)) continue;
        if (!f.query_contains.empty() && query.find(f.query_contains) == std::string::npos) continue;
        if (f.times != 0 && it->fired >= f.times) continue;
        ++it->fired;
        return f;
    }
    return std::nullopt;
}

nlohmann::json FaultSwitches::to_json() const {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : entries_) {
        out.push_back({{"id", e.id},
                       {"method", e.fault.method},
                       {"path", e.fault.path},
                       {"query_contains", e.fault.query_contains},
                       {"status", e.fault.status ? nlohmann::json(*e.fault.status) : nlohmann::json()},
                       {"delay_ms", e.fault.delay.count()},
                       {"drop", e.fault.drop_connection},
                       {"lose_reply", e.fault.lose_reply},
                       {"times", e.fault.times},
                       {"fired", e.fired}});
    }
    return out;
}

}  // namespace tolvarium::standins
