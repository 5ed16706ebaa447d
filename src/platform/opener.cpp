#include "platform/opener.hpp"

namespace tolvarium {

bool is_openable_url(const std::string& url) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace tolvarium
