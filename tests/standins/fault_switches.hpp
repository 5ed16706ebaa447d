#pragma once
// Faults the tests switch on per route: a forced status and body, a delay, a dropped connection.
//
// A fault matches a request by method (empty = any), path (exact, or a prefix when it ends in
// "*") and, optionally, a text that the raw query string must contain (to tell the grants of
// "/auth/v1/token" apart). The newest matching fault wins. `times` limits how often it fires
// (0 = until cleared). Thread-safe.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium::standins {

struct FaultSpec {
    std::string method;                  // "" matches every method
    std::string path;                    // "/rest/v1/vault_entries", or "/rest/v1/*"
    std::string query_contains;          // "" matches every query
    std::optional<int> status;           // answer this status instead of the real handler
    std::string body;                    // ... with this body
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};  // wait this long first (bounded by the service)
    bool drop_connection = false;        // send the status line and headers, then close
    bool lose_reply = false;             // run the real handler (its changes stay), then close
                                         // after the headers: the reply is lost on the way;
                                         // with a `status`, that status and body replace the
                                         // reply instead (a gateway failing after the work)
    std::size_t times = 0;               // 0 = every time

    // Reads {"method","path","query_contains","status","body","content_type","delay_ms","drop",
    // "lose_reply","times"}; a JSON body given as an object or array is sent as its JSON text.
    static std::optional<FaultSpec> from_json(const nlohmann::json& value, std::string& error);
};

class FaultSwitches {
public:
    // Adds a fault and answers its id.
    int add(FaultSpec fault);
    void remove(int id);
    void clear();
    // The fault that fires for this request, counting the firing.
    std::optional<FaultSpec> take(const std::string& method, const std::string& path,
                                  const std::string& query);
    nlohmann::json to_json() const;

private:
    struct Entry {
        int id;
        FaultSpec fault;
        std::size_t fired = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    int next_id_ = 1;
};

}  // namespace tolvarium::standins
