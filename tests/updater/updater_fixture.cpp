#include "updater/updater_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tolvarium::testing {

namespace fs = std::filesystem;

void UpdaterFixture::SetUp() {
    // The feed offers 1.0.7 from the start, as a newer release would.
    ScopedEnv offer("TOLVARIUM_STANDINS_FEED_VERSION", std::string("1.0.7"));
    auto started = standins::StandIns::start();
    ASSERT_TRUE(started) << started.error();
    feed = std::move(*started);
    fs::create_directories(root() / "versions" / "1.0.6");
    std::ofstream(root() / "versions" / "1.0.6" / "tolvarium") << old_program;
    fs::permissions(root() / "versions" / "1.0.6" / "tolvarium", fs::perms::owner_all);
    fs::create_directory_symlink("versions/1.0.6", root() / "current");
}

UpdaterSettings UpdaterFixture::settings() const {
    return UpdaterSettings{feed->feed_url(), feed->feed_public_key_base64(), feed->update_token(), "1.0.6",
                           Installation(root(), "tolvarium")};
}

std::string UpdaterFixture::current_program_text() const {
    std::ifstream in(root() / "current" / "tolvarium");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> UpdaterFixture::entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tolvarium::testing
