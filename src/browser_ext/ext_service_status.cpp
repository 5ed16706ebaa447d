#include "browser_ext/ext_service_status.hpp"

#include <httplib.h>

#include <mutex>

namespace tolvarium {
namespace {

struct ProcessRecord {
    std::mutex mutex;
    ExtServiceStatus status;
};

ProcessRecord& process_record() {
    static ProcessRecord record;
    return record;
}

const char* state_text(ExtServiceState state) {
    switch (state) {
        case ExtServiceState::Starting: return "starting";
        case ExtServiceState::Serving: return "serving";
        case ExtServiceState::HeldByTolvarium: return "held_by_tolvarium";
        case ExtServiceState::HeldByOther: return "held_by_other";
        case ExtServiceState::Failed: return "failed";
    }
    return "failed";
}

}  // namespace

nlohmann::ordered_json to_json(const ExtServiceStatus& status) {
    return {{"state", state_text(status.state)}, {"address", status.address}, {"reason", status.reason}};
}

ExtServiceStatus extension_service_status() {
    auto& record = process_record();
    std::lock_guard lock(record.mutex);
    return record.status;
}

void record_extension_service_status(ExtServiceStatus status) {
    auto& record = process_record();
    std::lock_guard lock(record.mutex);
    record.status = std::move(status);
}

bool port_held_by_tolvarium(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 500'000);
    client.set_read_timeout(0, 500'000);
    const auto reply = client.Get("/api/status");
    if (!reply || reply->status != 200) return false;
    const auto body = nlohmann::json::parse(reply->body, nullptr, false);
    return body.is_object() && body.value("app", "") == "Tolvarium";
}

}  // namespace tolvarium
