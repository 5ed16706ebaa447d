// The updater against the stand-in feed: what it asks, what it installs, and that every bad
// package leaves the running version in charge.

#include <gtest/gtest.h>

#include <numeric>

#include "platform/updater/minisign_verify.hpp"
#include "platform/updater/package_file.hpp"
#include "platform/updater/package_version.hpp"
#include "standins/minisign.hpp"
#include "standins/update_package.hpp"
#include "support/base64.hpp"
#include "updater/updater_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

// What one download reported. The length stays empty when none was announced or the download never
// started, which differs from an announced length of 0.
struct Recorded {
    std::vector<std::string> events;
    std::optional<std::uint64_t> length;
    std::uint64_t received = 0;
};

// The callbacks hold a reference to the record, so it must outlive the returned progress object
// and any download using it.
DownloadProgress recording(Recorded& into) {
    DownloadProgress progress;
    progress.started = [&into](std::optional<std::uint64_t> length) {
        into.events.push_back("Started");
        into.length = length;
    };
    progress.piece = [&into](std::size_t length) {
        // A run of pieces becomes one "Progress" entry, because how a download is cut into pieces
        // varies. Three pieces of 10 bytes give one entry and 30 received bytes, so tests can
        // compare the event list exactly.
        if (into.events.empty() || into.events.back() != "Progress") into.events.push_back("Progress");
        into.received += length;
    };
    progress.finished = [&into] { into.events.push_back("Finished"); };
    return progress;
}

class UpdaterFeed : public UpdaterFixture {
protected:
    // Checks the feed with `with` and installs what it offers.
    std::expected<std::filesystem::path, std::string> check_and_install(const UpdaterSettings& with, Recorded& progress) {
        Updater updater(with);
        auto offer = updater.check({});
        // A failed check and a check that finds nothing newer both end here. The text matches no
        // error the tests expect, so a case can't pass when its offer is missing.
        if (!offer || !offer->has_value()) return std::unexpected(std::string("no offer"));
        // The first dereference opens the check's result, the second the optional offer inside it.
        return updater.download_and_install(**offer, {}, recording(progress));
    }
    // Used after a refused install: the program text is the old one, 1.0.6 is the sole version,
    // and the root holds no staging folder or other leftovers.
    void expect_only_the_running_version() {
        EXPECT_EQ(current_program_text(), old_program);
        EXPECT_EQ(entries(root() / "versions"), std::vector<std::string>{"1.0.6"});
        EXPECT_EQ(entries(root()), (std::vector<std::string>{"current", "versions"}));
    }
};

TEST_F(UpdaterFeed, CheckSendsTheConfiguredTokenAndOffersOnlyAHigherVersion) {
    Updater updater(settings());
    // A token the page sends is replaced by the configured one.
    auto found = updater.check({{"x-tolvarium-token", "from-the-page"}, {"Accept", "application/json"}});
    ASSERT_TRUE(found) << found.error();
    // The result has two layers: the outer one says whether the check worked, the inner one
    // whether there is something to install.
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "1.0.7");
    EXPECT_EQ((*found)->notes, "Mejoras de estabilidad.");
    auto requests = feed->requests_to("GET", "/feed/latest.json");
    // Exactly one request is expected, so the header read below belongs to the check made above.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("x-tolvarium-token"), feed->update_token());

    struct Case {
        std::string offered;
        bool newer;
    };
    // The running version is 1.0.6. 1.0.7-beta.1 is offered because a pre-release of a later
    // version is still higher, while 1.0.6-rc.1 ranks below 1.0.6. 1.0.10 is higher since 10 is
    // compared with 6 as a number, not as text.
    for (const Case& c : {Case{"1.0.6", false}, Case{"1.0.5", false}, Case{"0.9.9", false}, Case{"1.0.7-beta.1", true},
                          Case{"1.0.6-rc.1", false}, Case{"1.1.0", true}, Case{"2.0.0", true}, Case{"1.0.10", true}}) {
        ASSERT_EQ(feed->configure_feed({{"version", c.offered}}), "");
        auto answer = updater.check({});
        ASSERT_TRUE(answer) << c.offered << ": " << answer.error();
        EXPECT_EQ(answer->has_value(), c.newer) << c.offered;
    }
    // A feed with nothing to offer is a successful check without an offer, not an error.
    ASSERT_EQ(feed->configure_feed({{"available", false}}), "");
    auto none = updater.check({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

// Both checks must fail outright; reporting them as "no update" would hide a broken setup from the
// user.
TEST_F(UpdaterFeed, CheckWithAWrongTokenOrAnUnreachableFeedFails) {
    UpdaterSettings wrong_token = settings();
    wrong_token.check_token = "not-the-token";
    EXPECT_FALSE(Updater(wrong_token).check({}));
    UpdaterSettings unreachable = settings();
    unreachable.feed_url = "http://127.0.0.1:1/latest.json";
    EXPECT_FALSE(Updater(unreachable).check({}));
}

TEST_F(UpdaterFeed, AGoodSignedPackageIsDownloadedWithProgressAndInstalled) {
    // The second round installs 1.0.8 over the result of the first, so switching away from a
    // version that was itself an update is covered as well.
    for (bool prehashed : {false, true}) {
        SCOPED_TRACE(prehashed ? "pre-hashed signature" : "plain signature");
        // The offered version and the package change together, because a package naming a version
        // other than the offered one is refused.
        ASSERT_EQ(feed->configure_feed({{"prehashed", prehashed}, {"version", prehashed ? "1.0.8" : "1.0.7"},
                                        {"package", standins::program_package(prehashed ? "1.0.8" : "1.0.7")}}),
                  "");
        Updater updater(settings());
        auto offer = updater.check({});
        ASSERT_TRUE(offer && offer->has_value());
        Recorded progress;
        auto installed = updater.download_and_install(**offer, {}, recording(progress));
        ASSERT_TRUE(installed) << installed.error();

        EXPECT_EQ(progress.events, (std::vector<std::string>{"Started", "Progress", "Finished"}));
        const std::string package = standins::program_package((*offer)->version);
        // The length is optional and equals the size only when the feed announced one.
        EXPECT_EQ(progress.length, package.size());
        EXPECT_EQ(progress.received, package.size());
        EXPECT_EQ(*installed, root() / "versions" / (*offer)->version);
        EXPECT_EQ(current_program_text(), "#!/bin/sh\necho 'Tolvarium " + (*offer)->version + "'\n");
        // The link's target is relative, such as versions/1.0.7, so it resolves from the root's
        // own folder.
        EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), std::filesystem::path("versions") / (*offer)->version);
        // status() follows the current link, so this checks the program inside the new version's
        // folder.
        auto perms = std::filesystem::status(root() / "current" / "tolvarium").permissions();
        EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    }
    // The old version stays whole beside the new ones; no staging folder is left.
    EXPECT_EQ(entries(root() / "versions"), (std::vector<std::string>{"1.0.6", "1.0.7", "1.0.8"}));
    EXPECT_EQ(entries(root()), (std::vector<std::string>{"current", "versions"}));
}

// Each case breaks one thing about an otherwise good package and expects the error that belongs to
// it, then checks that the current link, the program and the folders are as before.
TEST_F(UpdaterFeed, ABadPackageInstallsNothingAndLeavesTheRunningVersion) {
    struct Case {
        const char* name;
        // Holds only the settings that differ from the good feed set up at the start of each
        // round.
        json feed_settings;
        std::string error;
    };
    const std::string package = standins::program_package("1.0.7");
    // The last case carries a valid signature, so it gets past verification and must be stopped by
    // unpacking. The truncated one ends after half its bytes and is reported as an interrupted
    // download, not as a bad signature.
    const std::vector<Case> cases = {
        {"tampered package", {{"tamper_signature", true}}, kUpdateSignatureMismatch},
        {"signed by another key", {{"signed_by", "other"}}, kUpdateSignedByOtherKey},
        {"signed by another key, pre-hashed", {{"signed_by", "other"}, {"prehashed", true}}, kUpdateSignedByOtherKey},
        {"unsigned", {{"signed_by", "none"}}, kUpdateUnsigned},
        {"truncated download", {{"truncate_at", package.size() / 2}}, "La descarga de la actualización se interrumpió"},
        {"signed, but not our package format", {{"package", "just some text\n"}}, "El paquete de actualización está dañado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The feed is shared by all rounds, so every setting a case may change is put back first;
        // otherwise the tampering of the first case would carry over into the next ones.
        ASSERT_EQ(feed->configure_feed({{"tamper_signature", false}, {"signed_by", "feed"}, {"prehashed", false},
                                        {"truncate_at", nullptr}, {"package", package}}),
                  "");
        ASSERT_EQ(feed->configure_feed(c.feed_settings), "");
        Updater updater(settings());
        auto offer = updater.check({});
        // The check still makes an offer for each broken package: these faults come to light only
        // in the download and install step.
        ASSERT_TRUE(offer && offer->has_value());
        Recorded progress;
        auto installed = updater.download_and_install(**offer, {}, recording(progress));
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(current_program_text(), old_program);
        EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), std::filesystem::path("versions/1.0.6"));
        EXPECT_EQ(entries(root() / "versions"), std::vector<std::string>{"1.0.6"});
        EXPECT_EQ(entries(root()), (std::vector<std::string>{"current", "versions"}));
    }
}

// The manifest's version is not signed; only the version the signed package names counts.
TEST_F(UpdaterFeed, OnlyASignedPackageOfTheOfferedNewerVersionIsInstalled) {
    struct Case {
        const char* name;
        std::string package;
        std::string error;
    };
    // The feed offers 1.0.7 in every case while 1.0.6 is running. Packages 1.0.5, 1.0.6 and
    // 1.0.6-rc.1 also differ from the offer, but are reported as not newer, so that error takes
    // precedence. 1.0.8 is newer than the running version and fails only for differing from the
    // offer. A missing version file, one with other text and a folder of that name all count as
    // naming no version.
    const std::vector<Case> cases = {
        {"an older package offered as newer", standins::program_package("1.0.5"), kUpdateNotNewer},
        {"the running version offered as newer", standins::program_package("1.0.6"), kUpdateNotNewer},
        {"a pre-release of the running version", standins::program_package("1.0.6-rc.1"), kUpdateNotNewer},
        {"another newer version than the offered one", standins::program_package("1.0.8"), kUpdateVersionMismatch},
        {"a package that names no version",
         standins::make_update_package({{"tolvarium", "#!/bin/sh\necho 'Tolvarium 1.0.7'\n", 0755}}), kUpdateVersionMissing},
        {"a version file that names no version",
         standins::make_update_package({{"tolvarium", "#!/bin/sh\n", 0755}, {"version", "latest\n"}}), kUpdateVersionMissing},
        {"a version folder instead of a file",
         standins::make_update_package({{"tolvarium", "#!/bin/sh\n", 0755}, {"version/", "", 0755, '5'}}), kUpdateVersionMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(feed->configure_feed({{"version", "1.0.7"}, {"package", c.package}}), "");
        Recorded progress;
        // The offer itself succeeds, since the manifest says 1.0.7; the refusal comes from what
        // the package says about itself.
        auto installed = check_and_install(settings(), progress);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
        expect_only_the_running_version();
    }
}

TEST_F(UpdaterFeed, APackageLongerThanTheLimitIsNotDownloaded) {
    const std::string package = standins::program_package("1.0.7");
    // A limit of 0 is a real limit, not a way to switch it off, and size - 1 is the largest limit
    // that must still refuse this package.
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{package.size() - 1}}) {
        SCOPED_TRACE(limit);
        UpdaterSettings limited = settings();
        limited.max_package_bytes = limit;
        Recorded progress;
        auto installed = check_and_install(limited, progress);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), kUpdatePackageTooLarge);
        EXPECT_EQ(progress.received, 0u);  // the announced length already passes the limit
        expect_only_the_running_version();
    }
    // A package of exactly the limit is still whole.
    UpdaterSettings exact = settings();
    // Together with the size - 1 case above, this pins the boundary: a package is refused only
    // when it is longer than the limit.
    exact.max_package_bytes = package.size();
    Recorded progress;
    auto installed = check_and_install(exact, progress);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(current_program_text(), "#!/bin/sh\necho 'Tolvarium 1.0.7'\n");
}

TEST_F(UpdaterFeed, TheRunningKeyMustMatchTheFeedsKey) {
    // The same feed, but the program trusts another key: nothing is installed.
    UpdaterSettings other = settings();
    standins::MinisignKey someone_else;
    // Encoded the same way as the real setting, so the key is well formed and the refusal comes
    // from its identity, not its format.
    other.public_key = base64_encode(someone_else.public_key_file());
    Updater updater(other);
    // The check doesn't depend on the package key, so the offer still appears; the wrong key
    // matters once the package's signature is verified.
    auto offer = updater.check({});
    ASSERT_TRUE(offer && offer->has_value());
    Recorded progress;
    auto installed = updater.download_and_install(**offer, {}, recording(progress));
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), kUpdateSignedByOtherKey);
    EXPECT_EQ(current_program_text(), old_program);
}

}  // namespace
}  // namespace tolvarium::testing
