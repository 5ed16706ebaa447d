#include "cloud/sync/pass_exclusion.hpp"

namespace tolvarium {

std::timed_mutex& sync_pass_exclusion() {
    static std::timed_mutex exclusion;
    return exclusion;
}

}  // namespace tolvarium
