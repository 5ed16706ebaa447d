#include "cloud/telemetry/telemetry_sender.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "cloud/client/worker_url.hpp"
#include "platform/app_identity.hpp"
#include "support/http/http_client.hpp"

namespace tolvarium {

const char* telemetry_os_name() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

nlohmann::json telemetry_body(const TelemetryEvent& event) {
    return {{"app_version", kAppVersion},
            {"event_type", event.name},
            {"install_id", event.install_id},
            {"locale", event.locale},
            {"os", telemetry_os_name()},
            {"props", event.properties.is_object() ? event.properties : nlohmann::json::object()}};
}

namespace {

void post_to_worker(const TelemetryEvent& event) {
    const HttpClient http(std::chrono::seconds(5));
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = worker_base_url() + "/telemetry";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = telemetry_body(event).dump();
    (void)http.send(request);  // never read, never retried, never logged
}

// The events waiting, and whether a task is already posting them.
struct TelemetryQueue {
    std::mutex mutex;
    std::deque<TelemetryEvent> waiting;
    bool posting = false;
    TelemetryTaskSpawner spawn;
};

void post_waiting(const std::shared_ptr<TelemetryQueue>& queue) {
    for (;;) {
        TelemetryEvent next;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->waiting.empty()) {
                queue->posting = false;
                return;
            }
            next = std::move(queue->waiting.front());
            queue->waiting.pop_front();
        }
        post_to_worker(next);
    }
}

}  // namespace

TelemetrySender worker_telemetry_sender(TelemetryTaskSpawner spawn) {
    auto queue = std::make_shared<TelemetryQueue>();
    queue->spawn = std::move(spawn);
    return [queue](TelemetryEvent event) {
        {
            std::lock_guard lock(queue->mutex);
            if (queue->waiting.size() >= kTelemetryQueued) return;
            queue->waiting.push_back(std::move(event));
            if (queue->posting) return;
            queue->posting = true;
        }
        queue->spawn([queue] { post_waiting(queue); });
    };
}

}  // namespace tolvarium
