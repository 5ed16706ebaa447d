#include "update_feed_state.hpp"

#include <cstdlib>

namespace tolvarium::standins {

void offer_version_from_environment(UpdateFeedState& feed) {
    const char* version = std::getenv(kFeedVersionVariable);
    if (!version || *version == '\0') return;
    feed.available = true;
    feed.version = version;
    feed.package = program_package(feed.version);
}

}  // namespace tolvarium::standins
