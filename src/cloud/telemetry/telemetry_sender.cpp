#include "cloud/telemetry/telemetry_sender.hpp"

#include <chrono>
#include <thread>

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

void send_telemetry_to_worker(TelemetryEvent event) {
    std::thread([event = std::move(event)] {
        const HttpClient http(std::chrono::seconds(5));
        HttpRequest request;
        request.method = HttpMethod::Post;
        request.url = worker_base_url() + "/telemetry";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = telemetry_body(event).dump();
        (void)http.send(request);  // never read, never retried, never logged
    }).detach();
}

}  // namespace tolvarium
