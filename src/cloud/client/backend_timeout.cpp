#include "cloud/client/backend_timeout.hpp"

#include <charconv>
#include <string>

#include "cloud/client/backend_settings.hpp"
#include "support/service_urls.hpp"

namespace tolvarium {

std::chrono::milliseconds backend_timeout() {
    const std::string text = service_setting(kBackendTimeoutVariable, "");
    std::chrono::milliseconds::rep millis = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), millis);
    if (failure != std::errc() || end != text.data() + text.size() || millis <= 0) return kBackendTimeout;
    return std::chrono::milliseconds(millis);
}

}  // namespace tolvarium
