#include "request_log.hpp"

namespace tolvarium::standins {

std::string LoggedRequest::header(const std::string& lower_case_name) const {
    const auto it = headers.find(lower_case_name);
    return it == headers.end() ? std::string() : it->second;
}

nlohmann::json LoggedRequest::to_json() const {
    return {{"seq", seq},       {"method", method}, {"path", path},  {"query", query},
            {"headers", headers}, {"body", body},   {"status", status}};
}

std::size_t RequestLog::record(LoggedRequest request) {
    std::lock_guard lock(mutex_);
    request.seq = next_seq_++;
    entries_.push_back(std::move(request));
    return entries_.back().seq;
}

void RequestLog::set_status(std::size_t seq, int status) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->seq == seq) {
            it->status = status;
            return;
        }
    }
}

std::vector<LoggedRequest> RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<LoggedRequest> RequestLog::matching(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<LoggedRequest> out;
    for (const auto& entry : entries_) {
        if ((method.empty() || entry.method == method) && entry.path == path) out.push_back(entry);
    }
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace tolvarium::standins
