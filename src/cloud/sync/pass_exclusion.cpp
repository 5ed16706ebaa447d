#include "cloud/sync/pass_exclusion.hpp"

namespace tolvarium {

std::mutex& sync_pass_exclusion() {
    static std::mutex exclusion;
    return exclusion;
}

}  // namespace tolvarium
