#include "lib/config/permission_grants.hpp"

namespace tolvarium {

// Until the grant table exists, only the program's two windows are allowed anything.
bool is_operation_permitted(std::string_view window_label, std::string_view /*operation*/) {
    return window_label == "main" || window_label == "quickaccess";
}

}  // namespace tolvarium
