// The update feed's manifest as the updater reads it when it checks for a newer version: the
// reply body of the feed, served by a loopback server the updater is pointed at.
//
// Promises checked: a check that got a reply answers an offer, no update, or a message, and
// never throws; an offer names a version higher than the running one, in the form it is
// installed under (no leading "v"), and the package's address.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/updater/semantic_version.hpp"
#include "platform/updater/updater.hpp"
#include "support/invariant.hpp"
#include "support/reply_server.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {
namespace {

constexpr const char* kRunningVersion = "1.0.6";

class Feed {
public:
    Feed() : updater({server.origin() + "/latest.json", "", "check-token", kRunningVersion, Installation("/nonexistent", "tolvarium")}) {}

    ReplyServer server;
    Updater updater;
};

}  // namespace

// Manifests in the shape the feed serves: a newer version with a signed package, a pre-release
// with build metadata and a "v", the running version, one without this platform.
std::vector<std::string> make_seeds() {
    using nlohmann::json;
    const json linux_package = {{"url", "https://updates.example.test/tolvarium-1.0.7-linux-x86_64.tar.gz"},
                                {"signature", "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZQ=="}};
    const json newer = {{"version", "1.0.7"}, {"notes", "Arreglos"}, {"pub_date", "2026-03-01T10:00:00Z"},
                        {"platforms", {{kUpdatePlatform, linux_package}}}};
    json pre = newer;
    pre["version"] = "v2.0.0-beta.1+build.5";
    json same = newer;
    same["version"] = kRunningVersion;
    json elsewhere = newer;
    elsewhere["platforms"] = {{"windows-x86_64", linux_package}};
    return {newer.dump(), pre.dump(), same.dump(), elsewhere.dump()};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    static fuzz::Feed feed;
    feed.server.answer(200, std::string(reinterpret_cast<const char*>(data), size));
    auto checked = feed.updater.check({});
    if (!checked) {
        fuzz::expect_invariant(!checked.error().empty(), "a failed check says why");
        return 0;
    }
    if (!*checked) return 0;
    const UpdateOffer& offer = **checked;
    const auto offered = parse_semver(offer.version);
    fuzz::expect_invariant(offered && *offered > *parse_semver(fuzz::kRunningVersion) && !offer.version.starts_with('v'),
                           "an offer names a higher version as it is installed");
    fuzz::expect_invariant(!offer.url.empty(), "an offer names its package");
    return 0;
}
