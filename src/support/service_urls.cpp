#include "support/service_urls.hpp"

#include <cstdlib>

#include "support/utf8.hpp"

namespace tolvarium {

std::string service_setting(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || utf8_fault(value)) return std::string(fallback);
    return value;
}

std::string pwned_api_base_url() { return service_setting("TOLVARIUM_PWNED_URL", kDefaultPwnedApiBaseUrl); }

std::string share_page_url() { return service_setting("TOLVARIUM_SHARE_URL", kDefaultSharePageUrl); }

}  // namespace tolvarium
