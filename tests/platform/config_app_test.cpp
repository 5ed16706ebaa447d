#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "helpers/temp_dir.hpp"
#include "platform/app_identity.hpp"
#include "platform/config/app_config.hpp"
#include "support/base64.hpp"

namespace tolvarium::config {
namespace {

TEST(ApplicationConfig, DeclaresOnlyTheMainWindowWithItsFixedParameters) {
    const ApplicationConfig& config = application_config();
    ASSERT_EQ(config.windows.size(), 1u);
    const DeclaredWindow* main = find_declared_window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(find_declared_window("quickaccess"), nullptr);
    EXPECT_EQ(main->title, "Tolvarium");
    EXPECT_EQ(main->url, "index.html");
    EXPECT_EQ(main->inner_size, (WindowSize{1100, 700}));
    EXPECT_EQ(main->min_inner_size, (WindowSize{800, 550}));
    EXPECT_FALSE(main->max_inner_size.has_value());
    EXPECT_TRUE(main->centered);
    EXPECT_EQ(main->background, (Rgba{0x24, 0x27, 0x3a, 0xff}));
    EXPECT_TRUE(main->created_at_start && main->visible && main->focused);
    EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable);
    EXPECT_TRUE(main->decorations && main->shadow);
    EXPECT_FALSE(main->always_on_top || main->fullscreen || main->maximized || main->transparent);
    EXPECT_FALSE(main->skip_taskbar || main->content_protected || main->incognito || main->zoom_hotkeys);
}

TEST(ApplicationConfig, IdentityAndFrontEnd) {
    const ApplicationConfig& config = application_config();
    EXPECT_EQ(config.product_name, "Tolvarium");
    EXPECT_EQ(config.version, "1.0.6");
    EXPECT_EQ(parse_semantic_version(config.version), (SemanticVersion{1, 0, 6}));
    // The identifier names the data directory; it is the one the rest of the program uses.
    EXPECT_EQ(config.identifier, kAppIdentifier);
    EXPECT_EQ(config.frontend_dist, "../dist");
    EXPECT_FALSE(config.content_security_policy.has_value());
    EXPECT_EQ(config.bundle.icon_files, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                  "icons/128x128@2x.png", "icons/icon.icns",
                                                                  "icons/icon.ico"}));
}

TEST(ApplicationConfig, UpdaterHasOneFeedAQuietInstallAndAMinisignKey) {
    const UpdaterConfig& updater = application_config().updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(updater.endpoints[0].ends_with("/latest.json"));
    EXPECT_EQ(updater.windows_install_mode, "quiet");
    auto file = base64_decode(updater.pubkey);
    ASSERT_TRUE(file.has_value());
    std::string text(file->begin(), file->end());
    EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key ")) << text;
    auto line_start = text.find('\n') + 1;
    auto key = base64_decode(text.substr(line_start, text.find('\n', line_start) - line_start));
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 42u);  // "Ed", key id, Ed25519 public key
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');
}

TEST(ApplicationConfig, UpdateTokenIsASettingOfSixtyFourLettersAndDigits) {
    const std::string& token = application_config().updater.update_token;
    ASSERT_EQ(token.size(), 64u);
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isalnum(c); })) << token;
}

TEST(ApplicationConfig, EnvironmentOverridesTheFeedTheKeyAndTheToken) {
    using testing::ScopedEnv;
    const UpdaterConfig& built_in = application_config().updater;
    {
        ScopedEnv url("TOLVARIUM_UPDATE_URL", std::nullopt), key("TOLVARIUM_UPDATE_PUBKEY", std::nullopt),
            token("TOLVARIUM_UPDATE_TOKEN", std::nullopt);
        const UpdaterConfig unset = effective_updater_config();
        EXPECT_EQ(unset.endpoints, built_in.endpoints);
        EXPECT_EQ(unset.pubkey, built_in.pubkey);
        EXPECT_EQ(unset.update_token, built_in.update_token);
    }
    {
        ScopedEnv url("TOLVARIUM_UPDATE_URL", std::string("http://127.0.0.1:9/feed/latest.json"));
        ScopedEnv key("TOLVARIUM_UPDATE_PUBKEY", std::string("a2V5"));
        ScopedEnv token("TOLVARIUM_UPDATE_TOKEN", std::string("tok"));
        const UpdaterConfig set = effective_updater_config();
        EXPECT_EQ(set.endpoints, std::vector<std::string>{"http://127.0.0.1:9/feed/latest.json"});
        EXPECT_EQ(set.pubkey, "a2V5");
        EXPECT_EQ(set.update_token, "tok");
        EXPECT_EQ(set.windows_install_mode, "quiet");
    }
    {
        ScopedEnv url("TOLVARIUM_UPDATE_URL", std::string("\xff\xfe"));  // not text: the built-in value
        EXPECT_EQ(effective_updater_config().endpoints, built_in.endpoints);
    }
}

TEST(SemanticVersion, ParsesOnlyThreeNumbers) {
    EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30}));
    for (const char* bad : {"", "1", "1.0", "1.0.6.1", "1.0.x", "v1.0.6", "1..6", "1.0.6 ", "-1.0.6", "1.+0.6"}) {
        EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
    }
}

TEST(DefaultWindowIcon, IsSixteenBySixteenRgbaAndNotBlank) {
    auto icon = window_icon_pixels();
    EXPECT_EQ(icon.size(), 16u * 16u * 4u);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < icon.size(); i += 4) {
        colours.insert(icon[i] << 24 | icon[i + 1] << 16 | icon[i + 2] << 8 | icon[i + 3]);
    }
    EXPECT_GE(colours.size(), 2u);          // a picture, not a flat square
    EXPECT_TRUE(colours.contains(0u));      // with a transparent ground
}

TEST(ShellScope, OpensOnlyMailPhoneAndWebAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},   {"http://localhost:8080/x", true}, {"mailto:a@b.c", true},
        {"tel:+34600000000", false},     {"tel:600000000", true},           {"https://_a", true},
        {"https://a", false},            {"https://", false},               {"https://-example.com", false},
        {"file:///etc/passwd", false},   {"javascript:alert(1)", false},    {"HTTPS://example.com", false},
        {" https://example.com", false}, {"https://ex\nample.com", false},  {"ftp://example.com", false},
        {"mailto:", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(shell_open_allowed(url), allowed) << url;
}

}  // namespace
}  // namespace tolvarium::config
