#pragma once
// What this program knows of its own extension service, for the settings screen: whether it
// serves, and when it does not, why and who holds its address instead. The service binds once at
// start and never again, so a program that lost the address to another runs without the
// extension for the rest of its life; the person must be told, or the extension silently talks
// to the other program. One record per process, written by the service's task.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvarium {

enum class ExtServiceState {
    Starting,         // the task has not bound yet
    Serving,          // bound, answering the extension
    HeldByTolvarium,  // another Tolvarium on this machine holds the address
    HeldByOther,      // another program holds it
    Failed,           // the address could not be bound for another reason
};

struct ExtServiceStatus {
    ExtServiceState state = ExtServiceState::Starting;
    std::string address;  // "127.0.0.1:<port>"
    std::string reason;   // the system's reason when it could not bind, else empty

    bool operator==(const ExtServiceStatus&) const = default;
};

// {"state": "starting" | "serving" | "held_by_tolvarium" | "held_by_other" | "failed", "address",
// "reason"}, the command's answer.
nlohmann::ordered_json to_json(const ExtServiceStatus& status);

// The process's record; safe from any thread.
ExtServiceStatus extension_service_status();
void record_extension_service_status(ExtServiceStatus status);

// Whether what answers on 127.0.0.1:`port` is a Tolvarium: its status route answers 200 with
// "app" "Tolvarium". Asks nothing else of it; a second at most.
bool port_held_by_tolvarium(std::uint16_t port);

}  // namespace tolvarium
