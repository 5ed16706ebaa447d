#pragma once
// The record of every request the stand-ins received (test routes excepted), for the tests.
//
// Thread-safe. A request is recorded before its handler runs, so a client that has its reply
// always finds its request in the log; the status is filled in once the reply is known.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tolvarium::standins {

struct LoggedRequest {
    std::size_t seq = 0;            // 1, 2, 3 ... in arrival order
    std::string method;             // "GET", "POST", ...
    std::string path;               // without the query, as sent (not decoded)
    std::string query;              // the raw query string after "?", or empty
    std::map<std::string, std::string> headers;  // names in lower case; the last value of a repeat
    std::string body;               // the raw body
    int status = 0;                 // the status answered; 0 while unanswered or dropped

    std::string header(const std::string& lower_case_name) const;  // "" when absent
    nlohmann::json to_json() const;
};

class RequestLog {
public:
    // Records a request and answers its sequence number.
    std::size_t record(LoggedRequest request);
    void set_status(std::size_t seq, int status);

    std::vector<LoggedRequest> all() const;
    // The requests whose method (when not empty) and path match exactly.
    std::vector<LoggedRequest> matching(const std::string& method, const std::string& path) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> entries_;
    std::size_t next_seq_ = 1;
};

}  // namespace tolvarium::standins
